// What the X server spends, under the session's compositor, on the look of the Explorer's show
// alone, without the program: the floor under BM_HotkeyShowsExplorerAmongWindows's X server
// figures. Run it inside scripts/x11-session (best with QUORVANE_X11_SCREEN=1600x1000x24).
// - BM_DesignedShowWithoutTheProgram/parts:N: per show and per hide, the X server's CPU time
//   (the settling included) for
//   - parts:1, a full-screen 32-bit window filled by the server with the backdrop's translucent
//     tint, mapped and unmapped;
//   - parts:2, an Explorer-sized window mapped at opacity 0 and faded in over 0.25 s at 60 steps
//     a second through _NET_WM_WINDOW_OPACITY, then unmapped;
//   - parts:3, both, the window in front of the tint, as the Explorer shows;
//   - parts:7, both over a full-screen translucent layer that stays mapped, as the program's
//     dimmed desktop lies under every show;
//   - parts:15, as parts:7 with the Explorer-sized window left to the window manager: it frames,
//     decorates and focuses it at each map and takes the frame down at each unmap, as it does for
//     the program's Explorer, a normal window that takes the keyboard and is moved by its title;
//   and, for parts:7 and 15, among windows:N windows of the test client (360x240, spread over the
//   screen by the window manager), as BM_HotkeyShowsExplorerAmongWindows opens them: what the
//   compositor spends on the windows under each change it draws is no client's either.
// Only plain X requests are made here; every pixel the compositor draws for them is its own
// work, which no client can make cheaper than this, and so is the window manager's work on a
// window it manages.

#include "TestClientProcess.h"
#include "support/Mean.h"
#include "support/ProcessCpu.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using benchsupport::mean;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kExplorerWidth = 1024;
constexpr int kExplorerHeight = 620;
// The backdrop's tint: the light window background (236) at 0.72 opacity, premultiplied.
constexpr uint32_t kTint = 0xb8aaaaaa;
constexpr double kFadeSeconds = 0.25;
constexpr auto kFadeStep = std::chrono::microseconds(16667);
// X server CPU within a quarter of a second below which it counts as at rest.
constexpr double kRestingCpuMs = 2;

constexpr int kBackdrop = 1;
constexpr int kFade = 2;
constexpr int kLayer = 4;
// The Explorer-sized window is not override-redirect.
constexpr int kManaged = 8;
// The dimmed desktop: black at half opacity, premultiplied.
constexpr uint32_t kDim = 0x80000000;

double serverCpuMs() {
    return benchsupport::processCpuMs(benchsupport::xServerPid());
}

void roundTrip(xcb_connection_t* connection) {
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Waits until the X server (and the compositor through it) has been at rest for a quarter of a
// second; false when it never was within ten seconds.
bool waitForRest() {
    const auto deadline = Clock::now() + 10s;
    double before = serverCpuMs();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(250ms);
        const double now = serverCpuMs();
        if (now - before < kRestingCpuMs) {
            return true;
        }
        before = now;
    }
    return false;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return result;
}

xcb_visualid_t argbVisual(xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth == 32 && depths.data->visuals_len > 0) {
            return xcb_depth_visuals_iterator(depths.data).data->visual_id;
        }
    }
    return 0;
}

// The two windows of a show, made once.
struct ShowWindows {
    xcb_connection_t* connection = nullptr;
    xcb_window_t layer = 0;
    xcb_window_t backdrop = 0;
    xcb_window_t explorer = 0;
    xcb_atom_t opacity = XCB_ATOM_NONE;

    bool make(int parts) {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            return false;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_visualid_t visual = argbVisual(screen);
        if (visual == 0) {
            return false;
        }
        const xcb_colormap_t colormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        const auto fullScreen = [&](uint32_t pixel) {
            const xcb_window_t window = xcb_generate_id(connection);
            const uint32_t values[] = {pixel, 0, 1, colormap};
            xcb_create_window(connection, 32, window, screen->root, 0, 0, screen->width_in_pixels,
                              screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                                  XCB_CW_COLORMAP,
                              values);
            return window;
        };
        if ((parts & kLayer) != 0) {
            layer = fullScreen(kDim);
            xcb_map_window(connection, layer);
        }
        backdrop = fullScreen(kTint);
        explorer = xcb_generate_id(connection);
        const uint32_t explorerValues[] = {0xececec, (parts & kManaged) != 0 ? 0u : 1u};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, explorer, screen->root,
                          static_cast<int16_t>((screen->width_in_pixels - kExplorerWidth) / 2),
                          static_cast<int16_t>((screen->height_in_pixels - kExplorerHeight) / 2),
                          kExplorerWidth, kExplorerHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          explorerValues);
        opacity = atom(connection, "_NET_WM_WINDOW_OPACITY");
        roundTrip(connection);
        return true;
    }

    ~ShowWindows() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    void setOpacity(double value) {
        const auto cardinal = static_cast<uint32_t>(std::lround(value * 0xffffffffu));
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, explorer, opacity, XCB_ATOM_CARDINAL,
                            32, 1, &cardinal);
        xcb_flush(connection);
    }

    void show(int parts) {
        if ((parts & kBackdrop) != 0) {
            xcb_map_window(connection, backdrop);
        }
        if ((parts & kFade) != 0) {
            setOpacity(0);
            xcb_map_window(connection, explorer);
            xcb_flush(connection);
            const auto start = Clock::now();
            auto next = start;
            while (true) {
                next += kFadeStep;
                std::this_thread::sleep_until(next);
                const double t =
                    std::chrono::duration<double>(Clock::now() - start).count() / kFadeSeconds;
                if (t >= 1) {
                    setOpacity(1);
                    break;
                }
                // Ease in and out, as the program's fade.
                setOpacity(t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2);
            }
        }
        roundTrip(connection);
    }

    void hide() {
        xcb_unmap_window(connection, explorer);
        xcb_unmap_window(connection, backdrop);
        roundTrip(connection);
    }
};

void BM_DesignedShowWithoutTheProgram(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    if (benchsupport::xServerPid() == 0) {
        state.SkipWithError("the X server's process is not named: run under scripts/x11-session");
        return;
    }
    TestClientProcess clients;
    if (const int count = static_cast<int>(state.range(1));
        count > 0 && !clients.start({"--title", "Open window", "--windows", QString::number(count),
                                     "--geometry", "360x240"})) {
        state.SkipWithError("the test client's windows did not open");
        return;
    }
    ShowWindows windows;
    if (!windows.make(parts)) {
        state.SkipWithError("no X server with a 32-bit visual");
        return;
    }
    waitForRest();
    std::vector<double> serverShow;
    std::vector<double> serverHide;
    for (auto _ : state) {
        const auto start = Clock::now();
        double before = serverCpuMs();
        windows.show(parts);
        const bool shown = waitForRest();
        serverShow.push_back(serverCpuMs() - before);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        before = serverCpuMs();
        windows.hide();
        const bool hidden = waitForRest();
        serverHide.push_back(serverCpuMs() - before);
        if (!shown || !hidden) {
            state.SkipWithError("the X server did not come to rest");
            return;
        }
    }
    state.counters["xserver_cpu_show_ms"] = mean(serverShow);
    state.counters["xserver_cpu_hide_ms"] = mean(serverHide);
}
BENCHMARK(BM_DesignedShowWithoutTheProgram)
    ->ArgNames({"parts", "windows"})
    ->Args({kBackdrop, 0})
    ->Args({kFade, 0})
    ->Args({kBackdrop | kFade, 0})
    ->Args({kBackdrop | kFade | kLayer, 0})
    ->Args({kBackdrop | kFade | kLayer, 2})
    ->Args({kBackdrop | kFade | kLayer, 100})
    ->Args({kBackdrop | kFade | kLayer | kManaged, 2})
    ->Args({kBackdrop | kFade | kLayer | kManaged, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

} // namespace
