/*
 * Works out the warning line of a settings row and refreshes it when its cause changes. text()
 * computes the notice afresh from the compositor's or the hotkey manager's present state and
 * stores nothing. follow() subscribes a view to the matching source, shows the first notice, and
 * leaves every later one to the subscription, which calls text() again.
 */
#include "Windows/Settings/SettingNotice.h"

#include "Components/SettingRow.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingData.h"
#include "Windows/Settings/SettingControlView.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowCompositing.h"

#include <QPointer>

namespace {

using qvncore::ApplicationSettingKey;

// Group and key must both match, so the same key in another group gets no dimming notice.
bool isDimLevel(const SettingData& setting) {
    return setting.groupType == qvncore::SettingsGroupType::focalRegion &&
           setting.key == ApplicationSettingKey::dimLevel;
}

bool isHotkey(const SettingData& setting) {
    return setting.groupType == qvncore::SettingsGroupType::hotkeys;
}

QString dimmingNotice() {
    if (platform::WindowCompositing::current().isCompositingManagerRunning()) {
        return {};
    }
    return QStringLiteral("Nothing is dimmed on this desktop: dimming needs a compositing manager "
                          "(such as picom or xcompmgr), and none is running. Only the panels' "
                          "frames are drawn.");
}

QString hotkeyNotice(ApplicationSettingKey key) {
    const std::optional<HotkeyRefusal> refusal = HotkeyManager::shared().refusal(key);
    // No refusal recorded for the key means no notice, so the row's earlier one is cleared when a
    // hotkey is accepted.
    if (!refusal) {
        return {};
    }
    const QString hotkey = QString::fromStdString(refusal->hotkey);
    if (refusal->heldByAnotherProgram) {
        return QStringLiteral("Another program holds %1 (often the window manager), so pressing "
                              "it does nothing here. Record another hotkey.")
            .arg(hotkey);
    }
    // Both values go into one arg() call, which fills the places in a single pass; chained calls
    // would also replace a "%1" that came in with the first value.
    return QStringLiteral("%1 does nothing here: %2.")
        .arg(hotkey, QString::fromStdString(refusal->reason));
}

// Lives as a child of the view: its observer ends with the view.
class CompositorFollower : public QObject {
public:
    // Being the view's child gives the follower its owner, so follow() need not keep the pointer.
    // The callback checks a QPointer because it is delivered through the main queue, not called by
    // the view.
    explicit CompositorFollower(SettingControlView& view)
        : QObject(&view) {
        auto& center = platform::NotificationCenter::defaultCenter();
        observer_ = platform::ScopedObserver(
            center,
            center.addObserver(
                platform::WindowCompositingDidChangeNotification, platform::Delivery::mainQueue,
                [view = QPointer<SettingControlView>(&view)](const platform::Notification&) {
                    if (view) {
                        view->row()->setNotice(SettingNotice::text(*view->setting()));
                    }
                }));
    }

private:
    platform::ScopedObserver observer_;
};

} // namespace

namespace SettingNotice {

QString text(const SettingData& setting) {
    if (isDimLevel(setting)) {
        return dimmingNotice();
    }
    if (isHotkey(setting)) {
        return hotkeyNotice(setting.key);
    }
    return {};
}

void follow(SettingControlView& view) {
    const SettingData& setting = *view.setting();
    if (isDimLevel(setting)) {
        new CompositorFollower(view);
    } else if (isHotkey(setting)) {
        // A recorder that ends with the view changes the hotkeys' state while the view is
        // being destroyed: only a view that is still whole takes the notice.
        QObject* const viewObject = &view;
        // Qt destroys a widget's children in ~QWidget, before ~QObject cuts the connection. By
        // then the object is no longer a SettingControlView, so qobject_cast gives null and the
        // signal is ignored.
        QObject::connect(&HotkeyManager::shared(), &HotkeyManager::stateChanged, &view,
                         [viewObject] {
                             if (auto* live = qobject_cast<SettingControlView*>(viewObject)) {
                                 live->row()->setNotice(text(*live->setting()));
                             }
                         });
    } else {
        return;
    }
    // Set after subscribing, so the row starts with the present state instead of waiting for a
    // change.
    view.row()->setNotice(text(setting));
}

} // namespace SettingNotice
