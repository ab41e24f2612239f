#pragma once

// Fixture of the view-component tests: the base fixture plus the application's appearance
// (restored after each test) and rendering of widgets into images and screenshot files.

#include "Components/DesignSystem/Appearance.h"
#include "support/QuorvaneTest.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace quorvane::testing {

class ComponentTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        savedPalette_ = QApplication::palette();
    }
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        QuorvaneTest::TearDown();
    }

    static void useAppearance(Appearance appearance) {
        QApplication::setPalette(paletteFor(appearance));
        QApplication::processEvents();
    }

    // Lays the widget out at its preferred size (or `size`) and renders it.
    static QImage render(QWidget& widget, QSize size = {}) {
        widget.ensurePolished();
        if (size.isValid()) {
            widget.resize(size);
        } else {
            widget.adjustSize();
        }
        widget.show();
        QApplication::processEvents();
        return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Saves the widget's rendering as <screenshots>/<name>.png, for people to look at.
    static QImage saveScreenshot(QWidget& widget, const QString& name, QSize size = {}) {
        const QImage image = render(widget, size);
        const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
        return image;
    }

private:
    QPalette savedPalette_;
};

} // namespace quorvane::testing
