#include "qvncore/SoundTheme.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace qvncore::SoundTheme {

namespace {

// One theme sound per number, picked by what the number means to the user.
const std::map<int, const char*>& table() {
    static const std::map<int, const char*> sounds = {
        {1, "message"},              // tag added
        {4, "dialog-information"},   // a dialog asks for attention
        {6, "dialog-warning"},       // error alert
        {7, "device-added"},         // switch on
        {8, "device-removed"},       // switch off
        {11, "trash-empty"},         // workspace deleted
        {17, "audio-volume-change"}, // click
        {24, "window-attention"},    // full-screen window
        {27, "complete"},            // workspace created
        {28, "audio-volume-change"}, // dim step
        {29, "service-login"},       // workspace opened
        {32, "complete"},            // window fitted to its panel
        {33, "audio-volume-change"}, // panel flyouts shown
        {36, "message-new-instant"}, // window popped out
        {41, "device-removed"},      // tag removed
        {42, "audio-volume-change"}, // Return in a workspace name
        {44, "complete"},            // workspace saved
        {45, "complete"},            // workspace copied
        {47, "service-login"},       // Explorer shown
        {48, "audio-volume-change"}, // drop target shown
        {50, "power-unplug"},        // settings group off
        {51, "power-plug"},          // settings group on
        {52, "audio-volume-change"}, // sort descending
        {53, "audio-volume-change"}, // sort ascending
        {55, "service-login"},       // start-up choice shown
        {57, "message"},             // arrangement changed
        {61, "screen-capture"},      // thumbnail card made
        {67, "dialog-warning"},      // not enough room
    };
    return sounds;
}

} // namespace

std::optional<std::string> nameFor(int sound) {
    const auto found = table().find(sound);
    if (found == table().end()) {
        return std::nullopt;
    }
    return std::string(found->second);
}

std::optional<std::string> fileFor(const std::string& name) {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream folders(dirs != nullptr && *dirs != '\0' ? dirs
                                                                : "/usr/local/share:/usr/share");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) {
            continue;
        }
        const std::filesystem::path file =
            std::filesystem::path(folder) / "sounds" / "freedesktop" / "stereo" / (name + ".oga");
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) {
            return file.string();
        }
    }
    return std::nullopt;
}

} // namespace qvncore::SoundTheme
