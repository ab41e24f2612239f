#pragma once

// The control that records one global hotkey into a hotkey setting. It shows the stored
// shortcut as key caps; a click starts recording (the global hotkeys are suspended meanwhile),
// the next acceptable key press is checked against the other hotkey settings and written, and
// every write is announced with "hotkeyChanged". At most one recorder records at a time.
//
// A recorder that is hidden or destroyed while it records stops recording, so the global
// hotkeys never stay suspended.

#include "Components/HotkeyCapturingView.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingData.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

#include <QMessageBox>
class QToolButton;

struct ConflictInfo {
    QString label;
    std::shared_ptr<SettingData> setting;
};

class HotkeyRecorderView : public QWidget {
    Q_OBJECT

public:
    explicit HotkeyRecorderView(std::shared_ptr<SettingData> setting, QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    bool isRecording() const;
    const QString& pendingHotkey() const { return pendingHotkey_; }
    const std::optional<ConflictInfo>& conflict() const { return conflict_; }
    // The open "Duplicate Hotkey" alert, while there is one.
    QMessageBox* conflictAlert() const { return conflictAlert_; }
    HotkeyCapturingView* captureView() const { return captureView_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    int refreshTrigger() const { return refreshTrigger_; }
    const QUuid& recorderID() const { return recorderID_; }

    // The field's tooltip and content text for the current state ("" when key caps are shown).
    QString fieldHelp() const;
    QString placeholderText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startRecording();
    void capture(const platform::KeyEvent& event);
    void handleCapture();
    void commitHotkey();
    void clearHotkey();
    void showConflictAlert();
    void overrideConflict();
    void cancelConflict();
    void stopIfRecording();
    void refresh();
    void updateDeleteButton();
    QString storedValue() const;

    std::shared_ptr<SettingData> setting_;
    QUuid recorderID_ = QUuid::createUuid();
    bool isHovered_ = false;
    std::optional<ConflictInfo> conflict_;
    QString pendingHotkey_;
    int refreshTrigger_ = 0;
    HotkeyCapturingView* captureView_;
    QToolButton* deleteButton_;
    QPointer<QMessageBox> conflictAlert_;
    platform::ScopedObserver hotkeyChangedObserver_;
};
