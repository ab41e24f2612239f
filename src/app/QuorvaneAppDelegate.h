#pragma once

// The application's start-up preload and its termination. Creating the desktop-control
// instances in a fixed order matters: each one registers its bus observers as it is made, and
// the desktop layer must exist before the window puller starts moving windows into it.

class QuorvaneAppDelegate {
public:
    static QuorvaneAppDelegate& shared();

    // With the desktop-panel feature enabled, creates the window scanner, the accessibility
    // observer, the background layer controller, the panel-resize monitor, the thumbnail-card
    // manager and the window puller, in that order. Otherwise creates none of them. Then, always,
    // the show-desktop service, the tooltip switch and the desktop-icons switch.
    void preloadSharedResources();

    // Brings back the applications that show-desktop hid, hides every window of the program, puts
    // every panel window back where it was found (through "qvnRestoreOriginal", whose observer
    // moves them before the post returns), marks a clean shutdown and shuts the core library down,
    // in that order.
    void applicationShouldTerminate();
};
