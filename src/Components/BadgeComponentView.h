#pragma once

// A small text badge: the text verbatim in the caption font with a weight of its own, padded
// 8 points across and 4 down, on a rounded rectangle (radius 4) filled with a gradient from the
// leading to the trailing edge when one is given, else with the background colour; a 1-point
// border when a border colour is given.

#include "Components/DesignSystem/SystemColor.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class BadgeComponentView : public QWidget {
    Q_OBJECT

public:
    BadgeComponentView(QString text, QFont::Weight fontWeight, SystemColor foregroundColor,
                       SystemColor backgroundColor, std::optional<SystemColor> borderColor,
                       std::optional<std::vector<SystemColor>> gradientColors,
                       QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kHorizontalPadding = 8;
    static constexpr int kVerticalPadding = 4;
    static constexpr double kCornerRadius = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString text_;
    QFont::Weight fontWeight_;
    SystemColor foregroundColor_;
    SystemColor backgroundColor_;
    std::optional<SystemColor> borderColor_;
    std::optional<std::vector<SystemColor>> gradientColors_;
};
