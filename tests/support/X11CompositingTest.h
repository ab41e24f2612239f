#pragma once

// A test of our own windows on the test display, with the X11 answers to how they are raised,
// laid over the desktop and drawn (X11Backends' compositing part) installed for its length.

#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "support/QuorvaneTest.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvane::testing::x11 {

class X11CompositingTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        x11_ = platform::x11::X11Backends::install(platform::x11::X11Backends::kCompositing);
        ASSERT_TRUE(x11_ && x11_->compositing());
    }
    void TearDown() override {
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    X11Probe probe;
    std::unique_ptr<platform::x11::X11Backends> x11_;
};

} // namespace quorvane::testing::x11
