/*
 * Asks libICE for its authority file name, turning null into empty.
 */
#include "app/SessionManagerAuthority.h"

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>

std::string sessionManagerAuthorityFile() {
    const char* name = IceAuthFileName();
    return name == nullptr ? std::string() : std::string(name);
}
