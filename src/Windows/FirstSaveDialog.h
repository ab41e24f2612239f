#pragma once

// The content of the first-save confirmation: what a saved workspace restores today, a link to
// the list of supported applications, and the Cancel and "Continue to Save" buttons. It draws
// its own edge, a hairline border (rounded as its window asks), since the window manager gives
// its window none and its background is the Explorer's behind it.

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

class FirstSaveDialog : public QWidget {
    Q_OBJECT

public:
    FirstSaveDialog(std::function<void()> onContinue, std::function<void()> onCancel,
                    std::optional<QUrl> supportURL, QWidget* parent = nullptr);

    QPushButton* continueButton() const { return continueButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // None when there is no support page to link to.
    QPushButton* supportLink() const { return supportLink_; }

    // The corners of the background and the border; 0: square.
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    // The border's colour: the text colour, faint.
    QColor borderColor() const;

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 360;
    static constexpr double kBorderOpacity = 0.25;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onContinue_;
    std::function<void()> onCancel_;
    std::optional<QUrl> supportURL_;
    QPushButton* continueButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* supportLink_ = nullptr;
    double cornerRadius_ = 0;
};
