#pragma once

// Starting other programs: always an executable with an argument list, never a shell line, so
// no argument can change what runs. `run` blocks until the program ends; call it off the main
// thread (the global queue).

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    // False when the program could not be started; `error` then says why.
    bool launched = false;
    int exitCode = -1;
    std::string error;
};

struct ProcessOutput {
    ProcessResult result;
    // What the program wrote to standard output.
    std::string output;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    virtual ProcessResult run(const std::string& program,
                              const std::vector<std::string>& arguments) = 0;
    // Like run, keeping standard output in the result. By default: run, with no output.
    virtual ProcessOutput runCapturingOutput(const std::string& program,
                                             const std::vector<std::string>& arguments) {
        return {run(program, arguments), {}};
    }
    // The full path of a program found on PATH, or none.
    virtual std::optional<std::string> findExecutable(const std::string& name) = 0;
    // Starts a program that goes on by itself (a browser opening a page) and returns at once;
    // `launched` says whether it started. Runners that do not start programs refuse it.
    virtual ProcessResult startDetached(const std::string& program,
                                        const std::vector<std::string>& arguments);

    // The runner of the process: real programs unless a test set another one.
    static ProcessRunner& current();
    // Not owned; nullptr goes back to real programs. A shared-instance reset does too.
    static void setCurrent(ProcessRunner* runner);
};

// Runs real programs through QProcess.
class SystemProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const std::string& program,
                      const std::vector<std::string>& arguments) override;
    ProcessOutput runCapturingOutput(const std::string& program,
                                     const std::vector<std::string>& arguments) override;
    std::optional<std::string> findExecutable(const std::string& name) override;
    ProcessResult startDetached(const std::string& program,
                                const std::vector<std::string>& arguments) override;
};

} // namespace platform
