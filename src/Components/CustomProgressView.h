#pragma once

// The indeterminate spinning busy mark, at a requested edge length and, optionally, in one flat
// colour. It spins while it is shown, stepping on the main queue: one kept in a hidden window
// (a preloaded dialog, a screen not on show) costs nothing.
//
// Its look is fixed when it is made: to change the size or the colour, make a new one.

#include "Components/DesignSystem/Appearance.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace platform::dispatch {
class RepeatingTimer;
}

enum class ControlSize {
    small,
    regular,
    large,
};

class CustomProgressView : public QWidget {
    Q_OBJECT
public:
    // Recolours everything the indicator draws into shades of one colour.
    struct MonochromeFilter {
        QString name;
        QColor inputColor;
        double inputIntensity;
    };

    static constexpr int kSpokeCount = 12;
    static constexpr double kFrameInterval = 1.0 / 12.0;

    explicit CustomProgressView(double size, std::optional<QColor> color = std::nullopt,
                                QWidget* parent = nullptr);
    ~CustomProgressView() override;

    // Up to 16 points small, up to 24 regular, above that large.
    static ControlSize controlSizeFor(double size);

    double size() const { return size_; }
    std::optional<QColor> color() const { return color_; }
    ControlSize controlSize() const { return controlSize_; }
    // The appearance the indicator is pinned to; none while it inherits its surroundings'.
    std::optional<Appearance> appearance() const { return appearance_; }
    const std::vector<MonochromeFilter>& contentFilters() const { return contentFilters_; }

    bool isAnimating() const;
    // Which spoke is brightest; advances once per frame.
    int phase() const { return phase_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double size_;
    std::optional<QColor> color_;
    ControlSize controlSize_;
    std::optional<Appearance> appearance_;
    std::vector<MonochromeFilter> contentFilters_;
    int phase_ = 0;
    std::unique_ptr<platform::dispatch::RepeatingTimer> timer_;
};
