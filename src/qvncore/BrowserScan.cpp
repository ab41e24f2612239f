/*
 * Turns the catalog and an environment into one status per browser, in catalog order. For each row
 * it looks for an installed program, asks whether an adapter is connected, and reads the profile
 * folders for the adapter's entry. What the profiles say is folded into a single present/enabled
 * pair, which the connection state can then overrule. Whether the installed browsers are running
 * is filled in last, from one pass over the process table. Files or folders that are missing or
 * unreadable count as nothing found, not as errors.
 */
#include "qvncore/BrowserScan.h"

#include "qvncore/AdapterIdentifiers.h"
#include "qvncore/ProfileFiles.h"
#include "qvncore/RunningPrograms.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qvncore {

namespace {

// A profile folder beyond these many in one root is not looked at: detection runs on the main
// thread every few seconds.
constexpr std::size_t kMaxProfilesPerRoot = 64;

// stat follows symbolic links, so a linked profile folder counts as a folder.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // The regular-file test is needed because a folder one may enter also passes X_OK.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The entry names of a folder, in the order the file system gives them; none when it cannot
// be listed.
std::optional<std::vector<std::string>> listFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // Copied at once, as the next readdir call may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Walks the folders in order and takes the first hit. For "/a:/b" (size 5) the first round ends at
// 2 and sets start to 3; the second finds no colon, so end is clamped to 5 and start becomes 6,
// which ends the loop. Empty pieces are skipped, not read as the current folder.
std::string findOnPath(const std::string& program, const std::string& searchPath) {
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

// A name containing a slash is taken as a path and checked as it stands; only bare names are
// searched for on the path.
std::string resolveProgram(const std::string& program, const std::string& searchPath) {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return isExecutableFile(program) ? program : std::string();
    }
    return findOnPath(program, searchPath);
}

bool isFlatpakProgram(const std::string& path) {
    // The size test must come first: with fewer than 8 bytes the unsigned subtraction would wrap
    // and compare would throw. "/usr/bin/flatpak" has 16 bytes, so its last 8 are compared.
    return path.size() >= 8 && path.compare(path.size() - 8, 8, "/flatpak") == 0;
}

// Both members are empty when nothing was found; flatpakApp is set only when the program to start
// is flatpak.
struct Installation {
    std::string executable;
    std::string flatpakApp;
};

Installation findInstallation(const BrowserCatalogEntry& browser,
                              const BrowserEnvironment& environment) {
    if (environment.desktopEntryExecutable) {
        for (const auto& id : browser.desktopEntries) {
            const std::string found =
                resolveProgram(environment.desktopEntryExecutable(id), environment.searchPath);
            if (found.empty()) {
                // An entry whose program is gone doesn't end the search; the next id may still
                // name one that exists.
                continue;
            }
            if (!isFlatpakProgram(found)) {
                return {found, {}};
            }
            // Started through flatpak, the browser is the application the entry is named
            // after; an entry that is not one of its applications cannot be started here.
            if (std::find(browser.flatpakApps.begin(), browser.flatpakApps.end(), id) !=
                browser.flatpakApps.end()) {
                return {found, id};
            }
        }
    }
    // Reached only when no desktop entry gave a usable program. A hit here is a plain
    // installation, so it carries no Flatpak id.
    for (const auto& program : browser.executables) {
        const std::string found = findOnPath(program, environment.searchPath);
        if (!found.empty()) {
            return {found, {}};
        }
    }
    return {};
}

// A profile file's JSON object, when its text names the adapter `adapterID` at all. Browsers
// write an identifier as it is (their JSON escapes no letters, digits or "@.-_{}"), so a file
// without those bytes has no entry for the adapter; skipping its parse keeps a pass over many
// profiles cheap, since most of them have no adapter.
std::optional<nlohmann::json> readJsonNaming(const std::string& path,
                                             const std::string& adapterID) {
    const auto text = readProfileFile(path);
    if (!text || text->find(adapterID) == std::string::npos) {
        return std::nullopt;
    }
    auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions*/ false);
    // With exceptions switched off, the parser reports malformed text as a discarded value, for
    // instance when a file is read half-written.
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

// Merging is an OR of both members, so the adapter counts as enabled for the browser once a single
// profile has it switched on.
struct AdapterState {
    bool present = false;
    bool enabled = false;

    void merge(const AdapterState& other) {
        present = present || other.present;
        enabled = enabled || other.enabled;
    }
};

// An empty folder doesn't count, so one left behind without contents is not taken for an adapter.
bool folderHasEntries(const std::string& path) {
    const auto names = listFolder(path);
    return names && !names->empty();
}

// The adapter's entry among a Chromium profile's extension settings. Chromium marks a switched
// off extension with a non-empty "disable_reasons" (older versions: "state" 0).
std::optional<bool> chromiumSettingsEnabled(const nlohmann::json& preferences,
                                            const std::string& settingsKey,
                                            const std::string& adapterID) {
    // No answer means that these preferences hold no entry for the adapter, which the caller must
    // keep apart from false, an entry that is switched off.
    const auto extensions = preferences.find("extensions");
    if (extensions == preferences.end() || !extensions->is_object()) {
        return std::nullopt;
    }
    const auto settings = extensions->find(settingsKey);
    if (settings == extensions->end() || !settings->is_object()) {
        return std::nullopt;
    }
    const auto adapter = settings->find(adapterID);
    if (adapter == settings->end()) {
        return std::nullopt;
    }
    if (!adapter->is_object()) {
        // The entry exists but has no members that could mark it as off, so it counts as on.
        return true;
    }
    // Only a numeric 0 switches it off here; a missing "state" goes on to the reasons below.
    if (const auto state = adapter->find("state");
        state != adapter->end() && state->is_number() && state->get<double>() == 0) {
        return false;
    }
    if (const auto reasons = adapter->find("disable_reasons"); reasons != adapter->end()) {
        if ((reasons->is_number() && reasons->get<double>() != 0) ||
            (reasons->is_array() && !reasons->empty())) {
            return false;
        }
    }
    return true;
}

AdapterState chromiumProfileState(const std::string& profile, const std::string& settingsKey,
                                  const std::string& adapterID) {
    AdapterState state;
    const bool folder = folderHasEntries(profile + "/Extensions/" + adapterID);
    std::optional<bool> enabled;
    for (const char* file : {"Secure Preferences", "Preferences"}) {
        if (const auto preferences = readJsonNaming(profile + "/" + file, adapterID)) {
            if (const auto found = chromiumSettingsEnabled(*preferences, settingsKey, adapterID)) {
                // Either file can switch the adapter off: true from one and false from the other
                // gives false, whatever their order. With a single answer, value_or(true) leaves
                // that answer as it is.
                enabled = enabled.value_or(true) && *found;
            }
        }
    }
    state.present = folder || enabled.has_value();
    // A filled extension folder that neither file mentions counts as enabled, because nothing says
    // it is off.
    state.enabled = state.present && enabled.value_or(true);
    return state;
}

AdapterState firefoxProfileState(const std::string& profile, const std::string& adapterID) {
    AdapterState state;
    const auto list = readJsonNaming(profile + "/extensions.json", adapterID);
    if (!list) {
        return state;
    }
    const auto addons = list->find("addons");
    if (addons == list->end() || !addons->is_array()) {
        return state;
    }
    // A member that is missing or not a boolean gives the fallback, chosen below so that an
    // incomplete entry counts as enabled.
    auto flag = [](const nlohmann::json& addon, const char* name, bool fallback) {
        const auto value = addon.find(name);
        return value != addon.end() && value->is_boolean() ? value->get<bool>() : fallback;
    };
    for (const auto& addon : *addons) {
        if (!addon.is_object()) {
            continue;
        }
        const auto id = addon.find("id");
        if (id == addon.end() || !id->is_string() || id->get<std::string>() != adapterID) {
            continue;
        }
        state.present = true;
        // If the list holds the identifier twice, one usable entry is enough. An entry with
        // "active" true and "userDisabled" true is present but not enabled.
        state.enabled =
            state.enabled || (flag(addon, "active", true) && !flag(addon, "userDisabled", false) &&
                              !flag(addon, "appDisabled", false));
    }
    return state;
}

// The adapter's state over every profile folder of the browser that `isProfile` accepts by its
// name (at most kMaxProfilesPerRoot in each of its roots), each read by `profileState`.
template <typename Accept, typename ProfileState>
AdapterState mergedProfileStates(const BrowserCatalogEntry& browser,
                                 const BrowserEnvironment& environment, Accept isProfile,
                                 ProfileState profileState) {
    AdapterState state;
    for (const auto& base : profileRootPaths(browser, environment)) {
        const auto names = listFolder(base);
        if (!names) {
            continue;
        }
        std::size_t looked = 0;
        for (const auto& name : *names) {
            if (!isProfile(name)) {
                continue;
            }
            const std::string profile = base + "/" + name;
            // The order of the tests matters: only real folders raise the count, so stray files
            // with a fitting name don't use up the limit. The 65th folder and later ones are
            // passed over, in the file system's order, not by name.
            if (!isDirectory(profile) || ++looked > kMaxProfilesPerRoot) {
                continue;
            }
            state.merge(profileState(profile));
        }
    }
    return state;
}

// The prefix needs its trailing space: "Profile 2" is accepted, "Profiles" is not.
bool isChromiumProfileName(const std::string& name) {
    return name == "Default" || name.rfind("Profile ", 0) == 0;
}

// Profile folders have no fixed name here, so every name that isn't hidden is accepted. Folders
// without an extensions.json naming the adapter add nothing to the merged state.
bool isFirefoxProfileName(const std::string& name) {
    return !name.empty() && name.front() != '.';
}

AdapterState adapterState(const BrowserCatalogEntry& browser,
                          const BrowserEnvironment& environment) {
    switch (browser.profileKind) {
    case ProfileKind::chromium: {
        // Fetched once for the browser, then captured by reference; the lambda is used only within
        // this call.
        const std::string adapterID = adapters::chromiumAdapterID();
        return mergedProfileStates(
            browser, environment, isChromiumProfileName, [&](const std::string& profile) {
                return chromiumProfileState(profile, browser.extensionSettingsKey, adapterID);
            });
    }
    case ProfileKind::firefox: {
        const std::string adapterID = adapters::firefoxAdapterID();
        return mergedProfileStates(
            browser, environment, isFirefoxProfileName,
            [&](const std::string& profile) { return firefoxProfileState(profile, adapterID); });
    }
    case ProfileKind::none:
        break;
    }
    return {};
}

} // namespace

// With home /home/u, "~/.mozilla/firefox" becomes /home/u/.mozilla/firefox, since substr(1) drops
// the tilde and keeps the slash. For the Flatpak org.mozilla.firefox the same root gives
// /home/u/.var/app/org.mozilla.firefox/.mozilla/firefox, and "mozilla/firefox" lies under config/
// there. The paths are not checked for existence.
std::vector<std::string> profileRootPaths(const BrowserCatalogEntry& browser,
                                          const BrowserEnvironment& environment) {
    std::vector<std::string> paths;
    auto add = [&paths](std::string path) {
        // Dropping repeats keeps a folder from being read twice when two roots lead to the same
        // path.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    };
    for (const auto& root : browser.profileRoots) {
        const bool inHome = root.rfind("~/", 0) == 0;
        if (inHome && !environment.home.empty()) {
            add(environment.home + root.substr(1));
        } else if (!inHome && !environment.configHome.empty()) {
            add(environment.configHome + "/" + root);
        }
    }
    // Flatpak folders all lie below the home folder, so without one the list ends here.
    if (environment.home.empty()) {
        return paths;
    }
    for (const auto& app : browser.flatpakApps) {
        const std::string appHome = environment.home + "/.var/app/" + app;
        for (const auto& root : browser.profileRoots) {
            add(root.rfind("~/", 0) == 0 ? appHome + root.substr(1) : appHome + "/config/" + root);
        }
    }
    return paths;
}

std::vector<BrowserStatus> scanBrowsers(const std::vector<BrowserCatalogEntry>& catalog,
                                        const BrowserEnvironment& environment) {
    std::vector<BrowserStatus> statuses;
    statuses.reserve(catalog.size());
    // The process table is read once, for the installed browsers only.
    std::vector<std::vector<std::string>> installedCommands;
    for (const auto& browser : catalog) {
        BrowserStatus status;
        status.browserType = browser.key;
        Installation installation = findInstallation(browser, environment);
        status.executablePath = std::move(installation.executable);
        status.flatpakApp = std::move(installation.flatpakApp);
        status.installed = !status.executablePath.empty();
        if (status.installed) {
            // One list is added per installed browser, in catalog order. The loop at the end
            // relies on that order to match answers to statuses.
            auto& commands = installedCommands.emplace_back();
            for (const auto& name : browser.processNames) {
                // Cut to the length of a kernel command name, as a longer one could never match.
                commands.push_back(name.substr(0, 15));
            }
        }
        // An environment without this function reports every browser as not connected.
        status.connected = environment.isConnected && environment.isConnected(browser.key);
        const AdapterState adapter = adapterState(browser, environment);
        // A connected adapter is there, wherever it was installed from.
        status.hasAdapter = adapter.present || status.connected;
        // Needs an adapter found in a profile that is enabled in none of them; a live connection
        // outweighs what the files say.
        status.disabled = adapter.present && !adapter.enabled && !status.connected;
        statuses.push_back(std::move(status));
    }
    const std::vector<bool> running = findRunningPrograms(environment.procRoot, installedCommands);
    auto next = running.begin();
    for (auto& status : statuses) {
        if (status.installed) {
            // The iterator moves only for installed browsers. If the first and third of three are
            // installed, the third takes the second answer, and the one between keeps its default.
            status.running = *next++;
        }
    }
    return statuses;
}

} // namespace qvncore
