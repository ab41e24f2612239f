#pragma once

// A real client window in a panel, for the X11 tests of arrangements and workspaces: the window
// is registered in the model as the window scan registers it and moved into the panel as
// placement moves it. A client's window can also be registered alone, left where it is.

#include "support/X11TestSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::x11 {
class X11Desktop;
} // namespace platform::x11

namespace quorvane::testing::x11 {

// Registers the client's first window in the model, titled `title`, as the window scan does once
// the desktop lists its application: where the window stands now, outside every panel. Returns
// whether the desktop listed it in time.
bool registerClientWindow(TestClient& client, X11Probe& probe, platform::x11::X11Desktop& desktop,
                          const char* title);

// Starts a test client titled `title` and filled with `color` (RRGGBB), registers its window
// once the desktop lists its application, puts it in `panel` and moves it to the panel's
// window rectangle. The client joins `clients`, which keeps it running. Returns the window, 0
// when the client did not come.
uint32_t startClientInPanel(std::vector<std::unique_ptr<TestClient>>& clients, X11Probe& probe,
                            platform::x11::X11Desktop& desktop, uint64_t panel, const char* title,
                            const char* color);
// The same for a client started with `options` (which give it the title `title`).
uint32_t startClientInPanel(std::vector<std::unique_ptr<TestClient>>& clients, X11Probe& probe,
                            platform::x11::X11Desktop& desktop, uint64_t panel, const char* title,
                            const QStringList& options);

} // namespace quorvane::testing::x11
