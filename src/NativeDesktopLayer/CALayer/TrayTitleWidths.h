#pragma once

// The widths a tray entry's title takes in the tray's font: in full, and cut to its first
// letters and an ellipsis (the least an entry shows). A tray is laid out again whenever its
// panel changes, with every entry; measuring a title takes longer than the rest of its entry's
// layout, and titles seldom change, so each is measured once per font.

#include <QFont>

#include <string>
#include <unordered_map>

class TrayTitleWidths {
public:
    struct Widths {
        double natural = 0.0;
        double minimum = 0.0;
    };

    // Rounded up to whole points: a title cut to whole points would lose its last letters to
    // the ellipsis.
    Widths of(const std::string& title, const QFont& font);

private:
    QFont font_;
    std::unordered_map<std::string, Widths> widths_;
};
