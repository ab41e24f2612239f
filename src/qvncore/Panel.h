#pragma once

// One arrangement panel as a workspace stores it: the window rectangle of the panel in the
// desktop model's top-left coordinates, a name (the decimal text of its registry key) and the
// windows that sat in it, its own window first.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvncore {

// A window of a panel: its number, the bundle identifier of its application, its title and the
// session in which the number was given, with the window's process. Within that session the
// number names the window as long as that process has it (the window system gives a closed
// client's numbers to later clients); in a later one the windows are new, and the application
// and the title are what find the window again.
struct PanelWindow {
    uint32_t number = 0;
    std::string bundleIdentifier;
    std::string title;
    // Empty in records written before sessions were kept: they count as another session's.
    std::string session;

    bool operator==(const PanelWindow&) const = default;
};

class Panel {
public:
    Panel() = default;
    Panel(int x, int y, int width, int height, std::string name)
        : x_(x)
        , y_(y)
        , width_(width)
        , height_(height)
        , name_(std::move(name)) {}

    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& name() const { return name_; }
    const std::vector<PanelWindow>& windows() const { return windows_; }
    void setWindows(std::vector<PanelWindow> windows) { windows_ = std::move(windows); }

    bool operator==(const Panel&) const = default;

private:
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string name_;
    std::vector<PanelWindow> windows_;
};

} // namespace qvncore
