#pragma once

// A stand-in for the Explorer window behind the Explorer presenter: it records what the services
// asked of it. A toggle flips its visibility, show and hide set it.

#include "Managers/ExplorerPresenter.h"

#include <memory>
#include <optional>
#include <vector>

namespace quorvane::testing {

class RecordingExplorer : public ExplorerPresenter::Explorer {
public:
    bool visible = false;
    bool blur = false;
    // Every toggle's tab, in order.
    std::vector<std::optional<SidebarItem>> toggles;
    int shows = 0;
    int hides = 0;
    int blurShows = 0;

    bool isVisible() const override { return visible; }
    void toggleVisibility(std::optional<SidebarItem> tab) override {
        toggles.push_back(tab);
        visible = !visible;
    }
    void show() override {
        ++shows;
        visible = true;
    }
    void hide() override {
        ++hides;
        visible = false;
    }
    QWidget* window() const override { return nullptr; }
    bool usesBlur() const override { return blur; }
    void showBlur() override { ++blurShows; }

    // A new one, connected to the presenter.
    static std::shared_ptr<RecordingExplorer> connect() {
        auto explorer = std::make_shared<RecordingExplorer>();
        ExplorerPresenter::shared().connect(explorer);
        return explorer;
    }
};

} // namespace quorvane::testing
