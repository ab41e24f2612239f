#pragma once

// The Explorer window's controller as the services see it: the window itself (read by window
// control for whether it is shown and where; the Explorer screens set it when they build the
// window) and the show/hide toggle that hotkeys, voice commands and the menu ask for. The toggle
// goes to the Explorer through `connect`; until it is connected, every request is logged as not
// carried out and changes nothing.

#include "ExplorerTabs/SidebarItem.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class ExplorerWindow {
public:
    // What the Explorer window provides to the services.
    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual bool isVisible() const = 0;
        // A visible Explorer hides; a hidden one selects `tab` (when given), plays its sound,
        // shows itself and posts "explorerDidShow".
        virtual void toggleVisibility(std::optional<SidebarItem> tab) = 0;
    };

    static ExplorerWindow& shared();

    // None until the Explorer is built.
    QPointer<QWidget> window;

    void connect(std::shared_ptr<Presenter> presenter) { presenter_ = std::move(presenter); }
    bool isConnected() const { return presenter_ != nullptr; }

    // False while no Explorer is connected.
    bool isVisible() const;
    // `requester` names the caller in the log line written while no Explorer is connected.
    void toggleVisibility(std::optional<SidebarItem> tab, const std::string& requester);

private:
    std::shared_ptr<Presenter> presenter_;
};
