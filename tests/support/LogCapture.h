#pragma once

// Collects what the core logger writes, so tests can assert on exact log lines.

#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>
#include <vector>

namespace quorvane::testing {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

class LogCapture : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogLine> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            out.push_back(line.text);
        }
        return out;
    }
    bool contains(const std::string& text) { return count(text) > 0; }
    // How many lines are exactly `text`.
    int count(const std::string& text) {
        int n = 0;
        for (const auto& line : lines()) {
            n += line.text == text;
        }
        return n;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<LogLine> lines_;
};

} // namespace quorvane::testing
