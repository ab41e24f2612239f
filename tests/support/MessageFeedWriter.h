#pragma once

// Puts messages into the core's feed folder the way a packager or administrator does (one JSON
// file per message), and has the core read them.

#include "qvncore/Core.h"
#include "qvncore/MessageManager.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvane::testing {

struct FeedMessage {
    std::string id;
    int type = 1;
    std::string createdAt = "2026-12-01T10:00:00Z";
    std::string body = "<p>Hello</p>";
};

inline std::filesystem::path feedFolder() {
    return qvncore::Core::messages().feedDirectory();
}

// Written under a temporary name and moved in, as a careful writer does.
inline void writeFeedFile(const std::string& fileName, const std::string& text) {
    const auto folder = feedFolder();
    ASSERT_FALSE(folder.empty());
    const auto temporary = folder / ("." + fileName + ".part");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
    }
    std::filesystem::rename(temporary, folder / fileName);
}

inline void writeFeedMessage(const FeedMessage& message, std::string fileName = {}) {
    if (fileName.empty()) {
        fileName = message.id + ".json";
    }
    writeFeedFile(fileName, nlohmann::json{{"id", message.id},
                                           {"type", message.type},
                                           {"createdAt", message.createdAt},
                                           {"body", message.body}}
                                .dump());
}

// Has the core read its feed now; returns when the read and its change callbacks have run.
inline void rescanFeed() {
    qvncore::Core::messages().rescanFeed();
}

} // namespace quorvane::testing
