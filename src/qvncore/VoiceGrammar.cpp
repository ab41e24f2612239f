#include "qvncore/VoiceGrammar.h"

#include <QString>
#include <QStringList>

namespace qvncore {

namespace {

using Command = VoiceCommander::Command;

const char* const kOpen = "open ";

const char* const kDigitWords[] = {"zero", "one", "two",   "three", "four",
                                   "five", "six", "seven", "eight", "nine"};

} // namespace

const std::vector<std::pair<std::string, Command>>& VoiceGrammar::commandPhrases() {
    static const std::vector<std::pair<std::string, Command>> table = {
        {"toggle explorer", Command::toggleExplorer},
        {"show explorer", Command::toggleExplorer},
        {"close explorer", Command::closeExplorer},
        {"hide explorer", Command::closeExplorer},
        {"previous workspace", Command::previousWorkspace},
        {"next workspace", Command::nextWorkspace},
        {"one panel", Command::onePanel},
        {"two panels", Command::twoPanels},
        {"three panels", Command::threePanels},
        {"no panels", Command::noPanels},
        {"focus desktop", Command::focusDesktop},
        {"open permissions", Command::openPermissions},
        {"show permissions", Command::openPermissions},
        {"cycle dimming", Command::cycleDimming},
    };
    return table;
}

std::string VoiceGrammar::spokenWords(const std::string& name) {
    QStringList words;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    };
    for (QChar c : QString::fromStdString(name).toLower()) {
        if (c.isDigit() && c.digitValue() >= 0 && c.digitValue() <= 9) {
            endWord();
            words << kDigitWords[c.digitValue()];
        } else if (c.isLetter() || c == '\'') {
            word += c;
        } else {
            endWord();
        }
    }
    endWord();
    return words.join(' ').toStdString();
}

std::vector<std::string>
VoiceGrammar::setWorkspaceNames(const std::vector<std::string>& names,
                                const std::function<bool(const std::string&)>& canSay) {
    names_.clear();
    std::vector<std::string> unspeakable;
    for (const auto& name : names) {
        const std::string words = spokenWords(name);
        bool sayable = !words.empty();
        for (const auto& word : QString::fromStdString(words).split(' ', Qt::SkipEmptyParts)) {
            sayable = sayable && canSay(word.toStdString());
        }
        if (!sayable) {
            unspeakable.push_back(name);
            continue;
        }
        bool taken = false;
        for (const auto& [spoken, saved] : names_) {
            taken = taken || spoken == words;
        }
        if (!taken) {
            names_.emplace_back(words, name);
        }
    }
    return unspeakable;
}

std::vector<std::string> VoiceGrammar::phrases() const {
    std::vector<std::string> out;
    for (const auto& [phrase, command] : commandPhrases()) {
        out.push_back(phrase);
    }
    for (const auto& [words, name] : names_) {
        out.push_back(kOpen + words);
    }
    return out;
}

std::optional<VoiceGrammar::Result> VoiceGrammar::interpret(const std::string& phrase) const {
    // The fixed phrases come first: a workspace named "permissions" is not opened by voice.
    for (const auto& [text, command] : commandPhrases()) {
        if (phrase == text) {
            return Result{command, {}};
        }
    }
    for (const auto& [words, name] : names_) {
        if (phrase == kOpen + words) {
            return Result{Command::navigateToWorkspace, name};
        }
    }
    return std::nullopt;
}

} // namespace qvncore
