#include "Managers/SystemErrorManager.h"

#include "Utilities/LogCollector.h"
#include "Utilities/SystemErrorDialog.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <cctype>
#include <set>

namespace {

std::set<std::string> wordsOf(const std::string& message) {
    std::set<std::string> words;
    std::string word;
    for (const char c : message) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    if (!word.empty()) {
        words.insert(word);
    }
    return words;
}

const char* const kDatabaseTitle = "Database Connection Error";
const char* const kDamagedDatabaseTitle = "Damaged Database";

} // namespace

SystemErrorManager& SystemErrorManager::shared() {
    return platform::SharedInstances::get<SystemErrorManager>();
}

void SystemErrorManager::subscribeToSystemErrors() {
    callbackId_ = qvncore::Core::onSystemErrorC(&SystemErrorManager::systemErrorCallback, this);
    // On the main thread; the manager lives as long as the run.
    qvncore::Core::onStorageRestored([] {
        if (platform::SharedInstances::exists<SystemErrorManager>()) {
            SystemErrorManager::shared().storageRestored();
        }
    });
    qvncore::Logger::info("SystemErrorManager: Subscribed to system errors with callback ID " +
                          std::to_string(callbackId_));
}

void SystemErrorManager::systemErrorCallback(void* context, const char* message, bool isFatal) {
    if (context == nullptr || message == nullptr) {
        return;
    }
    // Called on a core thread: only the copy is made here; everything else on the main thread.
    std::string text(message);
    platform::dispatch::MainQueue::async([text = std::move(text), isFatal] {
        if (platform::SharedInstances::exists<SystemErrorManager>()) {
            SystemErrorManager::shared().handleSystemError(text, isFatal);
        }
    });
}

std::string SystemErrorManager::titleFor(const std::string& message) {
    const auto words = wordsOf(message);
    if (words.count("database") != 0 || words.count("Database") != 0) {
        return words.count("damaged") != 0 ? kDamagedDatabaseTitle : kDatabaseTitle;
    }
    if (words.count("ChromiumServer") != 0 || words.count("port") != 0) {
        return "Browser Extension Server Error";
    }
    return "Critical System Error";
}

void SystemErrorManager::storageRestored() {
    qvncore::Logger::info("SystemErrorManager: the database works again; what was said of it "
                          "is withdrawn");
    if (SystemErrorDialog* dialog = SystemErrorDialog::installed()) {
        dialog->withdraw(kDatabaseTitle);
    }
}

void SystemErrorManager::handleSystemError(const std::string& message, bool isFatal) {
    qvncore::Logger::error("System error: " + message + " (fatal: " + (isFatal ? "true" : "false") +
                           ")");
    SystemErrorDialog* dialog = SystemErrorDialog::installed();
    if (dialog == nullptr) {
        return;
    }
    const std::string logPath = LogCollector::getLogDirectoryPath();
    // A failure the core can go on from may be dismissed; a fatal one leaves only quitting.
    std::function<void()> onContinue;
    if (!isFatal) {
        onContinue = [] {
        };
    }
    dialog->show(titleFor(message), message, logPath, std::move(onContinue));
}
