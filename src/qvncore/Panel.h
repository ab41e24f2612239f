#pragma once

// One arrangement panel as a workspace stores it: the window rectangle of the panel in the
// desktop model's top-left coordinates and a name (the decimal text of its registry key).

#include <string>
#include <utility>

namespace qvncore {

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

    bool operator==(const Panel&) const = default;

private:
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string name_;
};

} // namespace qvncore
