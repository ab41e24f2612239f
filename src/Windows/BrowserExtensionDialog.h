#pragma once

// The content of the one-time adapter dialog: a header, the installed browsers in two sections
// ("Action Required": no adapter or a switched-off one; "Already Installed"), each with the
// rows of the adapter status list, and "Skip for Now" (after a confirmation) or "Continue",
// both of which call `onComplete`. The lists are filled each time the dialog comes on screen
// (refreshBrowserStatus) and stay as they are while it is open.

#include "Managers/BrowserInfo.h"
#include "Windows/DialogParts.h"

#include <QPointer>

#include <functional>
#include <vector>

class BrowserExtensionRow;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class BrowserExtensionDialog : public DialogContent {
    Q_OBJECT
public:
    explicit BrowserExtensionDialog(std::function<void()> onComplete, QWidget* parent = nullptr);

    static constexpr int kWidth = 600;
    static constexpr int kHeight = 620;

    // Fills both sections from a detection; the first time, the dialog makes its entrance.
    void refreshBrowserStatus();

    const std::vector<BrowserInfo>& browsersNeedingExtension() const { return needing_; }
    const std::vector<BrowserInfo>& browsersWithExtension() const { return withExtension_; }
    bool appearAnimationComplete() const { return appearAnimationComplete_; }
    bool showingSkipConfirmation() const;

    QPushButton* continueButton() const { return continueButton_; }
    QPushButton* skipButton() const { return skipButton_; }
    // The open confirmation, if any.
    QMessageBox* skipConfirmation() const;
    // The section headings shown, top to bottom ("ACTION REQUIRED", "ALREADY INSTALLED").
    QStringList sectionTitles() const;
    // The rows of the section with that heading, in order.
    std::vector<BrowserExtensionRow*> sectionRows(const QString& title) const;

private:
    void rebuildSections();
    void presentSkipConfirmation();
    void complete();

    std::function<void()> onComplete_;
    std::vector<BrowserInfo> needing_;
    std::vector<BrowserInfo> withExtension_;
    bool appearAnimationComplete_ = false;

    QWidget* icon_;
    QWidget* texts_;
    QScrollArea* scroll_;
    QWidget* sections_;
    QVBoxLayout* sectionsLayout_;
    QWidget* buttons_;
    QPushButton* skipButton_;
    QPushButton* continueButton_;
    QPointer<QMessageBox> skipConfirmation_;
};
