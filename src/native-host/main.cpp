// qvnNativeHost: started by a browser for its adapter, with no options; see NativeHost.h.

#include "native-host/NativeHost.h"

#include "BrowserBridge/SocketLocation.h"

#include <unistd.h>

#include <csignal>

int main() {
    // A browser that closes its end of standard output while a frame is written must only end
    // the relay, not the process (sockets are written without the signal already).
    std::signal(SIGPIPE, SIG_IGN);
    return nativehost::run(STDIN_FILENO, STDOUT_FILENO, bridge::homeFolder());
}
