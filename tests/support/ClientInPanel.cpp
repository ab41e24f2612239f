#include "support/ClientInPanel.h"

#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/Geometry.h"
#include "platform/RunningApplication.h"
#include "platform/x11/X11Desktop.h"
#include "support/PanelRegistration.h"

namespace quorvane::testing::x11 {

bool registerClientWindow(TestClient& client, X11Probe& probe, platform::x11::X11Desktop& desktop,
                          const char* title) {
    const auto pid = static_cast<int32_t>(client.pid());
    const uint32_t window = client.window();
    if (!waitForDesktop(
            desktop,
            [&] {
                return platform::RunningApplication::withProcessIdentifier(pid).has_value() &&
                       probe.frameRect(window).has_value();
            },
            &probe)) {
        return false;
    }
    const Rect frame = *probe.frameRect(window);
    qvnshared::AppInfo(pid, "org.example.test", title);
    qvnshared::WinInfo(window, title, 0, pid, "org.example.test", title,
                       platform::CGRect(frame.x, frame.y, frame.width, frame.height));
    return true;
}

uint32_t startClientInPanel(std::vector<std::unique_ptr<TestClient>>& clients, X11Probe& probe,
                            platform::x11::X11Desktop& desktop, uint64_t panel, const char* title,
                            const char* color) {
    return startClientInPanel(
        clients, probe, desktop, panel, title,
        QStringList{"--title", title, "--geometry", "300x200+40+40", "--color", color});
}

uint32_t startClientInPanel(std::vector<std::unique_ptr<TestClient>>& clients, X11Probe& probe,
                            platform::x11::X11Desktop& desktop, uint64_t panel, const char* title,
                            const QStringList& options) {
    auto client = std::make_unique<TestClient>(options);
    if (!client->start() || !registerClientWindow(*client, probe, desktop, title)) {
        return 0;
    }
    const uint32_t window = client->window();
    putWindowInPanel(panel, window);
    qvnshared::WinInfo::moveToRect(window, qvnshared::PanInfo::getWindowRect(panel), true, true);
    clients.push_back(std::move(client));
    return window;
}

} // namespace quorvane::testing::x11
