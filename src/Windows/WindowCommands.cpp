#include "Windows/WindowCommands.h"

#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace {

struct CurrentActions {
    WindowCommands::Actions actions;
};

void run(std::function<void()> WindowCommands::Actions::*member, const char* title) {
    const auto& action = platform::SharedInstances::get<CurrentActions>().actions.*member;
    if (!action) {
        qvncore::Logger::info(std::string("[Window] \"") + title +
                              "\" is not available in this process; nothing was done");
        return;
    }
    action();
}

} // namespace

void WindowCommands::setActions(Actions actions) {
    platform::SharedInstances::get<CurrentActions>().actions = std::move(actions);
}

void WindowCommands::attach(QWidget& window) {
    static const char* const kAttached = "quorvaneWindowCommands";
    if (window.property(kAttached).toBool()) {
        return;
    }
    window.setProperty(kAttached, true);

    auto* save = new QAction(QString::fromUtf8(kSaveWorkspaceTitle), &window);
    save->setObjectName("saveWorkspace");
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(save, &QAction::triggered,
                     [] { run(&Actions::saveWorkspace, kSaveWorkspaceTitle); });

    auto* help = new QMenu(QString::fromUtf8(kHelpMenuTitle), &window);
    help->setObjectName("helpMenu");
    QAction* quickStart = help->addAction(QString::fromUtf8(kQuickStartTitle));
    quickStart->setObjectName("quickStartGuide");
    QObject::connect(quickStart, &QAction::triggered,
                     [] { run(&Actions::openQuickStartGuide, kQuickStartTitle); });

    auto* separator = new QAction(&window);
    separator->setSeparator(true);

    auto* quit = new QAction(QString::fromUtf8(kQuitTitle), &window);
    quit->setObjectName("quit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(quit, &QAction::triggered, [] { run(&Actions::quit, kQuitTitle); });

    window.addAction(save);
    window.addAction(help->menuAction());
    window.addAction(separator);
    window.addAction(quit);
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
}
