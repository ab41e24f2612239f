#pragma once

// The Explorer window's controller, as far as window control needs it: the window itself, read
// for whether it is shown and where. The Explorer screens set it when they build the window.

#include <QPointer>
#include <QWidget>

class ExplorerWindow {
public:
    static ExplorerWindow& shared();

    // None until the Explorer is built.
    QPointer<QWidget> window;
};
