#pragma once

// Lays the desktop out again after the screen configuration changed: the standard arrangement
// for the new main screen (for at most three panels), the panels' windows moved into it, and
// the desktop layer's background window replaced by a fresh one.

class PanelWindowFitter;

class ScreenRelayout {
public:
    explicit ScreenRelayout(PanelWindowFitter& fitter)
        : fitter_(fitter) {}

    void relayout();

private:
    void replaceBackgroundWindow();

    PanelWindowFitter& fitter_;
};
