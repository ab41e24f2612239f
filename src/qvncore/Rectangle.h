#pragma once

namespace qvncore {

// An integer rectangle as the core hands it out (a learned size has only width and height).
class Rectangle {
public:
    Rectangle() = default;
    Rectangle(int x, int y, int width, int height)
        : x_(x)
        , y_(y)
        , width_(width)
        , height_(height) {}

    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace qvncore
