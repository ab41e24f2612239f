// Shared main() of every test program: a QApplication on the offscreen platform unless a
// platform or a display was given, then GoogleTest. The X11 tests ask for the xcb platform;
// without a display they say where to run them instead of letting Qt abort.

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if (platform != nullptr && std::strcmp(platform, "xcb") == 0 &&
        (display == nullptr || *display == '\0')) {
        std::fprintf(stderr, "These tests need an X display: run them through scripts/x11-session "
                             "(scripts/test does).\n");
        return 1;
    }
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
