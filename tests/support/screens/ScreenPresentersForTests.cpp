// Linked into the test programs of the screens and of the application as an object file, so it
// needs no caller: they start like the program, with the screens installed for the services
// (ScreenPresenters), and get them back after each reset of the shared instances.

#include "Windows/ScreenPresenters.h"
#include "platform/SharedInstances.h"

namespace {

const bool screensInstalled = [] {
    ScreenPresenters::install();
    platform::SharedInstances::addResetHook(&ScreenPresenters::install);
    return true;
}();

} // namespace
