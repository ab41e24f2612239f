#pragma once

// A process runner whose programs are "installed" by name and exit with scripted codes (0 once
// the script runs out); it records every call and can hand scripted standard output.

#include "platform/ProcessRunner.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace quorvane::testing {

class FakeProcessRunner : public platform::ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Call&) const = default;
    };

    platform::ProcessResult run(const std::string& program,
                                const std::vector<std::string>& arguments) override {
        calls.push_back({program, arguments});
        if (results.empty()) {
            return {true, 0, {}};
        }
        platform::ProcessResult result = results.front();
        results.pop_front();
        return result;
    }
    platform::ProcessOutput runCapturingOutput(const std::string& program,
                                               const std::vector<std::string>& arguments) override {
        platform::ProcessResult result = run(program, arguments);
        return {result, output};
    }
    std::optional<std::string> findExecutable(const std::string& name) override {
        if (installed.count(name) == 0) {
            return std::nullopt;
        }
        return "/usr/bin/" + name;
    }

    std::set<std::string> installed{"gsettings", "xfconf-query"};
    std::deque<platform::ProcessResult> results;
    std::string output;
    std::vector<Call> calls;
};

} // namespace quorvane::testing
