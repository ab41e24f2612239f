#include "platform/NSApplication.h"

#include "platform/Input.h"
#include "platform/SharedInstances.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

namespace {
struct TerminateState {
    std::function<void()> handler;
    int requests = 0;
};
} // namespace

void NSApplication::terminate() {
    auto& state = SharedInstances::get<TerminateState>();
    ++state.requests;
    if (state.handler) {
        state.handler();
        return;
    }
    // Queued: the caller (a button, a close event) finishes before the loop ends. exit() and
    // not quit(): Qt's quit first asks every window to close and gives up when one refuses, and
    // our windows refuse (their close button hides them), so a shown dialog kept the program
    // running. Termination is never refused and never waits for a window.
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}

void NSApplication::setTerminateHandler(std::function<void()> handler) {
    SharedInstances::get<TerminateState>().handler = std::move(handler);
}

int NSApplication::terminateRequests() {
    return SharedInstances::get<TerminateState>().requests;
}

bool NSApplication::isActive() {
    return Input::backend().isApplicationActive();
}

void NSApplication::activateIgnoringOtherApps() {
    Input::backend().activateIgnoringOtherApps();
}

} // namespace platform
