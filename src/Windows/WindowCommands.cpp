#include "Windows/WindowCommands.h"

#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include <memory>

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

const char* const kWindowCommandsAttached = "quorvaneWindowCommands";
const char* const kDialogQuitAttached = "quorvaneQuitCommand";

QAction* makeQuitAction(QWidget& window) {
    auto* quit = new QAction(QString::fromUtf8(WindowCommands::kQuitTitle), &window);
    quit->setObjectName("quit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(quit, &QAction::triggered,
                     [] { run(&WindowCommands::Actions::quit, WindowCommands::kQuitTitle); });
    return quit;
}

// The window's actions in a menu at a right-click. Opened with popup(), not by Qt's own
// actions menu, which runs the menu in a nested event loop.
void showActionsOnRightClick(QWidget& window) {
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, &window,
                     [&window](const QPoint& at) {
                         auto* menu = new QMenu(&window);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->addActions(window.actions());
                         menu->popup(window.mapToGlobal(at));
                     });
}

// Looks at each window of the program as it is shown: dialogs are made in many places and
// layers (sheets, alerts of services), and none of them may be left without the quit.
class DialogQuitAttacher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) {
            return false;
        }
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog == nullptr || !dialog->isWindow() ||
            dialog->property(kWindowCommandsAttached).toBool() ||
            dialog->property(kDialogQuitAttached).toBool()) {
            return false;
        }
        dialog->setProperty(kDialogQuitAttached, true);
        dialog->addAction(makeQuitAction(*dialog));
        showActionsOnRightClick(*dialog);
        return false;
    }
};

// Owned as a shared instance: a reset takes it off the application with the actions.
struct DialogQuitAttachment {
    std::unique_ptr<DialogQuitAttacher> filter;
};

} // namespace

void WindowCommands::attachQuitToEveryDialog() {
    QCoreApplication* app = QCoreApplication::instance();
    auto& attachment = platform::SharedInstances::get<DialogQuitAttachment>();
    if (app == nullptr || attachment.filter) {
        return;
    }
    attachment.filter = std::make_unique<DialogQuitAttacher>();
    app->installEventFilter(attachment.filter.get());
}

void WindowCommands::setActions(Actions actions) {
    platform::SharedInstances::get<CurrentActions>().actions = std::move(actions);
}

void WindowCommands::attach(QWidget& window) {
    if (window.property(kWindowCommandsAttached).toBool()) {
        return;
    }
    window.setProperty(kWindowCommandsAttached, true);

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

    QAction* quit = makeQuitAction(window);

    window.addAction(save);
    window.addAction(help->menuAction());
    window.addAction(separator);
    window.addAction(quit);
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
}
