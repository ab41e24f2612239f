#pragma once

// Base fixture: every test starts from a clean process — a temporary home, the manual clock,
// no shared instances, a fresh core library and an empty log capture.

#include "support/LogCapture.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorvane::testing {

class QuorvaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder that HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into.
    QString homePath() const { return home_->path(); }
    std::string applicationSupportPath() const;

    // Stops and starts the core library on the same folders, like a new run of the program.
    void restartCore();

    // Runs queued main-queue work and advances the manual clock.
    static void advance(double seconds);
    static void runUntilIdle();

    LogCapture& log() { return *log_; }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::shared_ptr<LogCapture> log_;
};

} // namespace quorvane::testing
