#pragma once

// Keeps every window of the software-update framework at the Explorer's level (status bar + 1),
// above the foreground overlay and the blur backdrop. It watches every top-level window of the
// program as it becomes active or is shown; other windows are never touched.

#include <QObject>

class QWidget;

class UpdaterWindowLevelManager : public QObject {
public:
    static UpdaterWindowLevelManager& shared();
    UpdaterWindowLevelManager();
    ~UpdaterWindowLevelManager() override;

    // A window of the update framework (its class name starts with one of the framework's
    // prefixes) that is not at the Explorer's level is raised to it.
    static void setWindowLevelIfUpdater(QWidget& window);
    static bool isUpdaterWindow(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
