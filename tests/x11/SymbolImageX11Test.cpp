// Symbols on the X11 platform outside a desktop environment, where Qt names only the base icon
// theme: they still come from the installed icon theme rather than the drawn stand-in.

#include "support/QuorvaneTest.h"

#include "Components/DesignSystem/SymbolImage.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using SymbolImageX11Test = quorvane::testing::QuorvaneTest;

TEST_F(SymbolImageX11Test, SymbolsComeFromTheInstalledIconTheme) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    for (const char* name : {"checkmark.circle.fill", "photo.on.rectangle.angled", "checkmark",
                             "clock.arrow.circlepath", "chevron.right.circle.fill"}) {
        EXPECT_TRUE(SymbolImage::isThemed(name)) << name;
    }
}

} // namespace
