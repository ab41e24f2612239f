#pragma once

// Failures that the core library reports of its own machinery: logged and shown in the
// system-error dialog, titled by the kind of failure. Subscribed once per run.

#include <string>

class SystemErrorManager {
public:
    static SystemErrorManager& shared();

    void subscribeToSystemErrors();
    int callbackId() const { return callbackId_; }

    // The dialog title for a message: a database failure, a browser-adapter server failure, or
    // any other. Words are compared whole and case-sensitively.
    static std::string titleFor(const std::string& message);

    // Main thread.
    void handleSystemError(const std::string& message, bool isFatal);
    // The store works again after it could not be opened: what was said of it is no longer so.
    void storageRestored();

private:
    static void systemErrorCallback(void* context, const char* message, bool isFatal);

    int callbackId_ = 0;
};
