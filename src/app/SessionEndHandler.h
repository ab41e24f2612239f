#pragma once

// What the program does when the session it runs in saves itself (a logout): the session manager
// asks every program to save itself (XSMP's SaveYourself) and the window manager then saves each
// window's place, to give it back at the next login. Every window the program moved goes back to
// its own place before the program answers, so the session keeps those places and not the
// panels', and the program ends at once, as by its own Quit (left running, it would wait for the
// session's last word, and Qt's quit at that word is refused by the program's windows).
//
// The program does not come back by itself at the next login: it asks the session manager never
// to start it again. A person who wants it at every login starts it from the session's autostart.

class QGuiApplication;

class SessionEndHandler {
public:
    // Listens to the session manager through the application's session management.
    static void install(QGuiApplication& application);
};
