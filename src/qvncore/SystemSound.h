#pragma once

// Numbers of the user-interface sounds the program asks the core library to play.

namespace qvncore {

enum class SystemSound : int {
    errorAlert = 6,
    toggleOn = 7,
    toggleOff = 8,
    groupOff = 50,
    groupOn = 51,
};

inline int toInt(SystemSound sound) {
    return static_cast<int>(sound);
}

} // namespace qvncore
