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
    // Queued: the caller (a button, a close event) finishes before the loop ends.
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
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
