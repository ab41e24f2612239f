#pragma once

// What the program does when the session it runs in saves itself (a logout): the session manager
// asks every program to save itself (XSMP's SaveYourself) and the window manager then saves each
// window's place, to give it back at the next login. Every window the program moved goes back to
// its own place before the program answers, so the session keeps those places and not the
// panels'. The program then stays on the session manager's line until its last word (XSMP's Die)
// and ends at that word, as by its own Quit: a session manager may ask again on its way out (MATE's
// does) and waits out its own time limit for a program that left without answering. Qt's quit at
// that word is refused by the program's windows, so the program takes the word itself; a save
// without a logout sends no last word, and there the program ends shortly after answering.
//
// The program does not come back by itself at the next login: it asks the session manager never
// to start it again. A person who wants it at every login starts it from the session's autostart.

class QGuiApplication;

class SessionEndHandler {
public:
    // Listens to the session manager through the application's session management.
    static void install(QGuiApplication& application);
};
