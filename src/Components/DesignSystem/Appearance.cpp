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

namespace {

struct RoleColours {
    QPalette::ColorRole role;
    QColor dark;
    QColor light;
};

} // namespace

QPalette paletteFor(Appearance appearance) {
    // Every role is set, the frame lines, hints and links too: left to the palette it was made
    // from, a dark palette drew light dividers and near-black placeholder text.
    static const RoleColours roles[] = {
        {QPalette::Window, QColor(40, 40, 42), QColor(239, 239, 239)},
        {QPalette::WindowText, QColor(235, 235, 235), QColor(20, 20, 20)},
        {QPalette::Base, QColor(30, 30, 32), Qt::white},
        {QPalette::AlternateBase, QColor(50, 50, 52), QColor(245, 245, 245)},
        {QPalette::Text, QColor(235, 235, 235), QColor(20, 20, 20)},
        {QPalette::Button, QColor(60, 60, 62), QColor(239, 239, 239)},
        {QPalette::ButtonText, QColor(235, 235, 235), QColor(20, 20, 20)},
        {QPalette::Highlight, QColor(40, 120, 220), QColor(48, 140, 198)},
        {QPalette::HighlightedText, Qt::white, Qt::white},
        {QPalette::PlaceholderText, QColor(235, 235, 235, 110), QColor(20, 20, 20, 128)},
        {QPalette::Light, QColor(80, 80, 83), Qt::white},
        {QPalette::Midlight, QColor(66, 66, 69), QColor(227, 227, 227)},
        {QPalette::Mid, QColor(70, 70, 73), QColor(160, 160, 160)},
        {QPalette::Dark, QColor(25, 25, 27), QColor(160, 160, 160)},
        {QPalette::Shadow, QColor(0, 0, 0), QColor(105, 105, 105)},
        {QPalette::ToolTipBase, QColor(60, 60, 62), QColor(255, 255, 220)},
        {QPalette::ToolTipText, QColor(235, 235, 235), Qt::black},
        {QPalette::Link, QColor(80, 160, 240), QColor(48, 140, 198)},
        {QPalette::LinkVisited, QColor(170, 130, 230), QColor(120, 70, 170)},
        {QPalette::BrightText, Qt::white, Qt::white},
    };
    QPalette palette;
    for (const RoleColours& entry : roles) {
        palette.setColor(entry.role, appearance == Appearance::darkAqua ? entry.dark : entry.light);
    }
    return palette;
}
