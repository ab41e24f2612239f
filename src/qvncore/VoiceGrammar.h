#pragma once

// What can be said to the voice commander: a fixed phrase for each command, and "open" followed
// by the name of a saved workspace. Turns a recognised phrase back into its command value and
// parameter (the workspace name as saved). Phrases are lower-case words joined by single
// spaces, the form the recogniser is given and answers in.

#include "qvncore/VoiceCommander.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvncore {

class VoiceGrammar {
public:
    struct Result {
        VoiceCommander::Command command;
        std::string parameter;
        bool operator==(const Result&) const = default;
    };

    // The fixed phrases with their commands, in table order.
    static const std::vector<std::pair<std::string, VoiceCommander::Command>>& commandPhrases();

    // The words a name is spoken as: lower-case runs of letters, digits and apostrophes, each
    // digit said as its English word; empty when nothing of the name can be said.
    static std::string spokenWords(const std::string& name);

    // Takes the saved workspace names in list order. A name is left out, and returned, when it
    // gives no words or a word `canSay` refuses; a name spoken like an earlier one is left out
    // silently (the earlier one answers to it).
    std::vector<std::string>
    setWorkspaceNames(const std::vector<std::string>& names,
                      const std::function<bool(const std::string&)>& canSay);

    // Every phrase, the fixed ones first.
    std::vector<std::string> phrases() const;

    std::optional<Result> interpret(const std::string& phrase) const;

private:
    // (spoken words, name as saved)
    std::vector<std::pair<std::string, std::string>> names_;
};

} // namespace qvncore
