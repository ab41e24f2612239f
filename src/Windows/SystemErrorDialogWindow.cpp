#include "Windows/SystemErrorDialogWindow.h"

#include "Utilities/LogCollector.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SystemErrorDialogWindow& SystemErrorDialogWindow::shared() {
    return platform::SharedInstances::get<SystemErrorDialogWindow>();
}

SystemErrorDialogWindow::~SystemErrorDialogWindow() {
    delete window_.data();
}

void SystemErrorDialogWindow::show(const std::string& title, const std::string& message,
                                   const std::optional<std::string>& logPath,
                                   std::function<void()> onContinue) {
    title_ = title;
    message_ = message;
    logPath_ = logPath;
    onContinue_ = std::move(onContinue);
    buildContent();
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::errorAlert));
    window_->show();
    window_->raise();
}

void SystemErrorDialogWindow::buildContent() {
    delete window_.data();
    auto* dialog = new QDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowTitle(QString::fromStdString(title_));
    dialog->setObjectName("SystemErrorDialogWindow");

    auto* layout = new QVBoxLayout(dialog);
    auto* titleLabel = new QLabel(QString::fromStdString(title_), dialog);
    titleLabel->setObjectName("title");
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleLabel->setFont(titleFont);
    auto* messageLabel = new QLabel(QString::fromStdString(message_), dialog);
    messageLabel->setObjectName("message");
    messageLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);

    if (logPath_ && !logPath_->empty()) {
        auto* pathLabel = new QLabel(QString::fromStdString(*logPath_), dialog);
        pathLabel->setObjectName("logPath");
        pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(pathLabel);
    }

    auto* logRow = new QHBoxLayout();
    auto* viewLogs = new QPushButton("View Logs", dialog);
    auto* copyPath = new QPushButton("Copy Path", dialog);
    QObject::connect(viewLogs, &QPushButton::clicked,
                     [] { LogCollector::openLogDirectoryInFinder(); });
    QObject::connect(copyPath, &QPushButton::clicked,
                     [] { LogCollector::copyLogPathToClipboard(); });
    logRow->addWidget(viewLogs);
    logRow->addWidget(copyPath);
    logRow->addStretch();
    layout->addLayout(logRow);

    auto* actionRow = new QHBoxLayout();
    actionRow->addStretch();
    if (onContinue_) {
        auto* quit = new QPushButton("Quit", dialog);
        auto* continueButton = new QPushButton("Continue", dialog);
        continueButton->setDefault(true);
        QObject::connect(quit, &QPushButton::clicked, [] { QApplication::quit(); });
        QObject::connect(continueButton, &QPushButton::clicked, [this] { continueClicked(); });
        actionRow->addWidget(quit);
        actionRow->addWidget(continueButton);
    } else {
        auto* quit = new QPushButton("Quit Quorvane", dialog);
        quit->setDefault(true);
        QObject::connect(quit, &QPushButton::clicked, [] { QApplication::quit(); });
        actionRow->addWidget(quit);
    }
    layout->addLayout(actionRow);
    dialog->setMinimumWidth(420);
    window_ = dialog;
}

void SystemErrorDialogWindow::continueClicked() {
    if (window_) {
        window_->hide();
    }
    // Taken first: the action may show this dialog again with a new one.
    auto action = std::move(onContinue_);
    onContinue_ = nullptr;
    if (action) {
        action();
    }
}
