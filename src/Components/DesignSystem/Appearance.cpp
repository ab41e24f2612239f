#include "Components/DesignSystem/Appearance.h"

#include <QGuiApplication>

Appearance appearanceOf(const QPalette& palette) {
    const int window = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int text = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    return window < text ? Appearance::darkAqua : Appearance::aqua;
}

Appearance effectiveAppearance() {
    return appearanceOf(QGuiApplication::palette());
}

QPalette paletteFor(Appearance appearance) {
    QPalette palette;
    if (appearance == Appearance::darkAqua) {
        palette.setColor(QPalette::Window, QColor(40, 40, 42));
        palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
        palette.setColor(QPalette::Base, QColor(30, 30, 32));
        palette.setColor(QPalette::AlternateBase, QColor(50, 50, 52));
        palette.setColor(QPalette::Text, QColor(235, 235, 235));
        palette.setColor(QPalette::Button, QColor(60, 60, 62));
        palette.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        palette.setColor(QPalette::Highlight, QColor(40, 120, 220));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        // The roles of the frame lines, hints and links too: left to the palette it was made
        // from, a dark palette drew light dividers and near-black placeholder text.
        palette.setColor(QPalette::PlaceholderText, QColor(235, 235, 235, 110));
        palette.setColor(QPalette::Light, QColor(80, 80, 83));
        palette.setColor(QPalette::Midlight, QColor(66, 66, 69));
        palette.setColor(QPalette::Mid, QColor(70, 70, 73));
        palette.setColor(QPalette::Dark, QColor(25, 25, 27));
        palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
        palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 62));
        palette.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
        palette.setColor(QPalette::Link, QColor(80, 160, 240));
        palette.setColor(QPalette::LinkVisited, QColor(170, 130, 230));
        palette.setColor(QPalette::BrightText, Qt::white);
    } else {
        palette.setColor(QPalette::Window, QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
        palette.setColor(QPalette::Text, QColor(20, 20, 20));
        palette.setColor(QPalette::Button, QColor(239, 239, 239));
        palette.setColor(QPalette::ButtonText, QColor(20, 20, 20));
        palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(20, 20, 20, 128));
        palette.setColor(QPalette::Light, Qt::white);
        palette.setColor(QPalette::Midlight, QColor(227, 227, 227));
        palette.setColor(QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(QPalette::Dark, QColor(160, 160, 160));
        palette.setColor(QPalette::Shadow, QColor(105, 105, 105));
        palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
        palette.setColor(QPalette::ToolTipText, Qt::black);
        palette.setColor(QPalette::Link, QColor(48, 140, 198));
        palette.setColor(QPalette::LinkVisited, QColor(120, 70, 170));
        palette.setColor(QPalette::BrightText, Qt::white);
    }
    return palette;
}
