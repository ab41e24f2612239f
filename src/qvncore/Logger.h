#pragma once

// The core library's logger. Every line goes through one sanitising step: line feeds become
// blanks and carriage returns are dropped, so one call is always one line in the log file. The
// text is written as it stands; a '%' or '{}' in it is never a format directive. A line is in the
// file within a second of being logged (warnings and errors at once), so the log of the running
// program can be read, and a crash loses at most the last second.

#include <spdlog/common.h>

#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace qvncore {

class Logger {
public:
    static void info(std::string_view text);
    static void warn(std::string_view text);
    static void error(std::string_view text);
    static void critical(std::string_view text);
    // Debug lines are kept at the info level, like the program's own debug output.
    static void debug(std::string_view text) { info(text); }

    static std::string sanitize(std::string_view text);

    // Opens rotating log files in `logDirectory` (created when missing). Until then, and when
    // the folder cannot be written, lines go to standard error only.
    static void open(const std::string& logDirectory);
    static void close();
    static std::string logDirectory();

    // Extra destinations, for tests that read what was logged.
    static void addSink(spdlog::sink_ptr sink);
    static void removeSink(const spdlog::sink_ptr& sink);

private:
    static void write(spdlog::level::level_enum level, std::string_view text);
};

} // namespace qvncore
