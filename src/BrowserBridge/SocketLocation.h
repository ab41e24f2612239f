#pragma once

// Where the browser-adapter socket lies. The core serves it in a folder of its own in the user's
// runtime folder: <runtime folder>/<container>/o.sock, with the release build's container name;
// the runtime folder is $XDG_RUNTIME_DIR, else /run/user/<uid> when that is the user's, else
// /tmp/quorvane-runtime-<uid>. Each folder of ours is the user's alone (mode 0700). The clients
// (the Safari bridge and the native-messaging host) try every runtime folder and then the place
// earlier versions used, under the home folder: home + "/Library/Containers/" + container +
// "/Data/tmp/o.sock". The container names are the Safari bridge's release and debug bundle
// identifiers; the core's server and both clients take them from here.

#include <sys/un.h>

#include <cstddef>
#include <string>
#include <vector>

namespace bridge {

inline constexpr const char* kReleaseContainer = "net.quorvane.Tindrel";
inline constexpr const char* kDebugContainer = "net.quorvane.Tindrel.debug";
inline constexpr const char* kSocketFileName = "o.sock";
// A socket address holds the path and its terminating zero.
inline constexpr std::size_t kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

// The runtime folders, in the order the server chooses among them and the clients try them:
// XDG_RUNTIME_DIR when it is an absolute path; /run/user/<uid> when it is a folder of this user
// that nobody else may enter; /tmp/quorvane-runtime-<uid>, which the server makes (0700) when
// it needs it. Each at most once.
std::vector<std::string> runtimeFolders();
// The last of them: /tmp/quorvane-runtime-<uid>.
std::string fallbackRuntimeFolder();
// The folder the core serves in: the first runtime folder + "/" + container.
std::string socketFolder(const std::string& container);
std::string socketPath(const std::string& container);

// The place of earlier versions: home + "/Library/Containers/" + container + "/Data/tmp".
std::string legacySocketFolder(const std::string& home, const std::string& container);
std::string legacySocketPath(const std::string& home, const std::string& container);

// Every path a client tries, in order: each runtime folder with each container, then each home's
// earlier place with each container; duplicates dropped.
std::vector<std::string> socketCandidates(const std::vector<std::string>& containers,
                                          const std::vector<std::string>& homes);

bool fitsSocketAddress(const std::string& path);

// Makes `folder` (mode 0700) when it is missing; one that is there already must be a folder (not
// a link) of this user that nobody else may enter. Empty when the folder may be used; otherwise
// why not, in words that follow its path ("/x belongs to user 1001"). The socket's server, and
// anything else of the user's that must not be found or taken by another user, checks its
// folder so before every use: anyone may make such a folder in a shared place before the user
// does.
std::string preparePrivateFolder(const std::string& folder);

// What a client may trust of the folder a socket path lies in, checked as the server checks the
// folders it serves in: a folder (not a link) of this user that nobody else may enter, and, for
// a socket under /tmp/quorvane-runtime-<uid>, that folder too. Anyone may create that fallback
// folder, or another runtime folder's container folder, before the core does; a listener placed
// there by another user must never receive this user's connection.
enum class SocketFolderTrust { missing, foreign, trusted };
SocketFolderTrust socketFolderTrust(const std::string& socketPath);

// The home folder of the user's password-database entry; empty when there is none.
std::string passwordDatabaseHome();
// "HOME" when it is set and not empty, otherwise the password-database home.
std::string homeFolder();

} // namespace bridge
