#pragma once

// The outcome of changing a workspace setting: one error message per rejected setting; empty
// when everything was accepted.

#include "qvncore/WorkspaceSetting.h"

#include <map>
#include <string>

namespace qvncore {

class Validation : public std::map<WorkspaceSetting, std::string> {
public:
    Validation() = default;
    // One entry when `message` is not empty, otherwise none.
    Validation(WorkspaceSetting setting, const std::string& message) {
        if (!message.empty()) {
            emplace(setting, message);
        }
    }
};

} // namespace qvncore
