#pragma once

// The Explorer's toolbar: on the leading side the hotkey that opens the Explorer on the selected
// tab, as a badge (absent when no hotkey opens that tab, or the hotkeys are off); on the trailing
// side the Quick Start button, which plays the click and opens the getting-started page. The
// hint follows the selected tab and every change of the hotkey bindings.

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

#include <optional>

class BadgeComponentView;

// The round, icon-only Quick Start button; the pointer over it tints its circle.
class QuickStartButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit QuickStartButton(QWidget* parent = nullptr);

    bool isHovering() const { return hovering_; }
    QSize sizeHint() const override;

    static constexpr int kPadding = 6;
    static constexpr int kSymbolSize = 16;
    static constexpr double kHoverOpacity = 0.15;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool hovering_ = false;
    // 0 to 1: how far the tint has come in.
    double tint_ = 0;
    class Fade;
    Fade* fade_ = nullptr;
};

class ExplorerToolbar : public QWidget {
    Q_OBJECT

public:
    explicit ExplorerToolbar(QWidget* parent = nullptr);
    ~ExplorerToolbar() override;

    // None while the hint is absent.
    BadgeComponentView* hotkeyHint() const;
    // None when the getting-started address is not a valid one.
    QuickStartButton* quickStartButton() const { return quickStart_; }
    const std::optional<QUrl>& quickStartURL() const { return quickStartURL_; }

    static constexpr int kHeight = 38;

private:
    void updateHint();
    void openQuickStart();

    BadgeComponentView* hint_ = nullptr;
    QuickStartButton* quickStart_ = nullptr;
    std::optional<QUrl> quickStartURL_;
};
