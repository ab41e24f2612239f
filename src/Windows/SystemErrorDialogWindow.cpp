/*
 * Shows one error report at a time in a frameless window and keeps later ones in a queue while the
 * shown one waits for its Continue. A report goes from show to present, which stores its fields,
 * rebuilds the whole content from them and plays the alert sound and the entry. continueClicked is
 * the way out: it hides the window, runs the report's action, presents the next waiting report
 * and, once nothing is visible, runs the callbacks left by whenAnswered. The fields, the queue and
 * the callbacks are plain members without a lock.
 */
#include "Windows/SystemErrorDialogWindow.h"

#include "Components/AppearAnimation.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DialogKeys.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "Utilities/LogCollector.h"
#include "Utilities/ProductLinks.h"
#include "Utilities/WindowFrame.h"
#include "Windows/DialogParts.h"
#include "platform/Dispatch.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kWidth = 480;
// The least height; buildContent makes the window taller when the texts need it.
constexpr int kHeight = 420;
constexpr double kAppearDelay = 0.1;
constexpr double kAppearDuration = 0.4;
constexpr double kAppearOffset = 10;

QLabel* monospaced(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A path: whatever its folders are called, never markup.
    label->setTextFormat(Qt::PlainText);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(11);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SystemErrorDialogWindow& SystemErrorDialogWindow::shared() {
    return platform::SharedInstances::get<SystemErrorDialogWindow>();
}

SystemErrorDialogWindow::SystemErrorDialogWindow()
    : Window(/*usesBlur*/ false, /*preload*/ true) {
    // No title bar and no close button: the dialog draws all of itself and closes by its button.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setObjectName("SystemErrorDialogWindow");
    window->setWindowTitle("Quorvane");
    window->setFixedSize(kWidth, kHeight);
    WindowFrame::setLevel(*window, platform::NSWindowLevel::statusBar + 2);
    WindowFrame::setAlpha(*window, 0.0);
    // Must come before buildContent, which takes window() as the parent of the content and sets
    // its size. This first build runs with empty report fields and gives the preload something to
    // lay out.
    setWindow(window);
    content_ = buildContent();
    preloadViewHierarchy();
}

std::string SystemErrorDialogWindow::displayedLogPath(const std::string& logDirectory) {
    if (logDirectory.empty()) {
        return "Log location unavailable";
    }
    const std::string home = QDir::homePath().toStdString();
    // The search may match at position 0 only, so this is a test for a prefix. An empty home has
    // to be turned away: it would match everywhere, and the loop below would insert "~" without
    // end.
    if (home.empty() || logDirectory.rfind(home, 0) != 0) {
        return logDirectory;
    }
    std::string shown = logDirectory;
    // With the home folder /home/ann, the path /home/ann/logs becomes ~/logs. The next search
    // starts at 1, just past the "~" put in at 0.
    for (size_t at = shown.find(home); at != std::string::npos; at = shown.find(home, at + 1)) {
        shown.replace(at, home.size(), "~");
    }
    return shown;
}

void SystemErrorDialogWindow::show(const std::string& title, const std::string& message,
                                   const std::optional<std::string>& logPath,
                                   std::function<void()> onContinue) {
    Report report{title, message, logPath, std::move(onContinue)};
    // Replacing a report whose caller waits for Continue would leave that caller waiting for
    // good (the crash step of start-up is one): the new one is shown once it is continued.
    if (onContinue_ && isVisible()) {
        waiting_.push_back(std::move(report));
        return;
    }
    present(std::move(report));
}

// Runs the callback at once when no dialog is up. Otherwise it is kept through any reports that
// follow, until continueClicked ends with the window hidden.
void SystemErrorDialogWindow::whenAnswered(std::function<void()> next) {
    if (!isVisible()) {
        next();
        return;
    }
    afterAnswered_.push_back(std::move(next));
}

// Takes back the reports with this title as if each had been continued: their actions still run,
// so their callers go on. Waiting reports without a Continue action stay in the queue, and so does
// a shown one on the screen.
void SystemErrorDialogWindow::withdraw(const std::string& title) {
    std::vector<std::function<void()>> dropped;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->title == title && it->onContinue) {
            // Only collected here and run after the loop, because an action may call show or
            // withdraw and change the queue, which would invalidate the iterator.
            dropped.push_back(std::move(it->onContinue));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& action : dropped) {
        action();
    }
    if (isVisible() && errorTitle_ == title && onContinue_) {
        continueClicked();
    }
}

void SystemErrorDialogWindow::present(Report report) {
    // The fields are set before the content is built: buildContent takes its texts from them, and
    // whether onContinue_ is set decides which buttons there are.
    errorTitle_ = std::move(report.title);
    errorMessage_ = std::move(report.message);
    errorLogPath_ = std::move(report.logPath);
    onContinue_ = std::move(report.onContinue);
    // Fresh content for every report: nothing copied, no state left from the last one.
    if (window() != nullptr) {
        delete content_;
        content_ = buildContent();
        content_->show();
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::errorAlert));
    Window::show();
    // The entry: the header comes down and the lower section up into place.
    if (content_ != nullptr) {
        const auto curve = AnimationCurve::easeOut(kAppearDuration);
        // Both sections are found by the object names buildContent gives them; a renamed one would
        // just appear without its entry. The header's offset is -10 and the lower section's +10,
        // so they move towards each other.
        if (auto* header = content_->findChild<QWidget*>("header")) {
            AppearAnimation::run(*header, kAppearDelay, curve, -kAppearOffset);
        }
        if (auto* lower = content_->findChild<QWidget*>("lowerSection")) {
            AppearAnimation::run(*lower, kAppearDelay, curve, kAppearOffset);
        }
    }
}

bool SystemErrorDialogWindow::windowShouldClose() {
    if (!onContinue_) {
        return false;
    }
    continueClicked();
    return true;
}

void SystemErrorDialogWindow::continueClicked() {
    // Hidden before the action runs, so a report the action shows is presented at once instead of
    // being queued behind this one.
    hide();
    // Taken first: the action may show this dialog again with a new one.
    auto action = std::move(onContinue_);
    // A moved-from function is left in an unspecified state, so it is cleared by hand; show,
    // withdraw and windowShouldClose all test it.
    onContinue_ = nullptr;
    if (action) {
        action();
    }
    // A report shown by the action itself goes first if it waits for a Continue; the queue then
    // stays as it is until that one is answered. Otherwise the oldest waiting report is presented.
    // With A shown and B and C waiting, continuing A brings up B, and C stays queued.
    if (!waiting_.empty() && !(onContinue_ && isVisible())) {
        Report next = std::move(waiting_.front());
        waiting_.pop_front();
        present(std::move(next));
    }
    if (!isVisible()) {
        // The list is emptied before the callbacks run. One that shows a new report and calls
        // whenAnswered again adds to the fresh list, not to the one being walked.
        for (auto& next : std::exchange(afterAnswered_, {})) {
            next();
        }
    }
}

// Builds the whole content from the current report fields and fits the window's height to it. The
// host owns the result, and present deletes it before building the next, so nothing may hold on to
// a widget in here without a guard.
QWidget* SystemErrorDialogWindow::buildContent() {
    QWidget* host = window();
    auto* content = new DialogContent(host);
    content->setObjectName("SystemErrorDialog");
    content->setGeometry(0, 0, kWidth, kHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(48);

    // The header and the lower section are their own widgets so they can make their entry.
    auto* headerBox = new QWidget(content);
    headerBox->setObjectName("header");
    auto* header = new QVBoxLayout(headerBox);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto* badge = new IconBadge("exclamationmark.triangle.fill", 36,
                                SystemColor(SystemColor::Role::systemRed), 80, content);
    // The badge and the labels are created with content as their parent, but adding them to this
    // layout moves them into headerBox, so they travel with its entry.
    header->addWidget(badge, 0, Qt::AlignHCenter);
    header->addSpacing(16);
    auto* title = DialogParts::centredText(QString::fromStdString(errorTitle_),
                                           DesignSystem::Typography::title1(),
                                           DesignSystem::Colors::primary(), content);
    title->setObjectName("title");
    auto* message = DialogParts::centredText(QString::fromStdString(errorMessage_),
                                             DesignSystem::Typography::body(),
                                             DesignSystem::Colors::secondary(), content);
    message->setObjectName("message");
    message->setContentsMargins(28, 0, 28, 0);
    header->addWidget(title);
    header->addSpacing(8);
    header->addWidget(message);
    column->addWidget(headerBox);
    column->addSpacing(24);

    auto* lowerBox = new QWidget(content);
    lowerBox->setObjectName("lowerSection");
    auto* lower = new QVBoxLayout(lowerBox);
    lower->setSpacing(12);
    lower->setContentsMargins(20, 0, 20, 0);
    // The report's path only decides whether the log section appears. The folder shown comes from
    // LogCollector, as do the actions of the two buttons.
    if (errorLogPath_ && !errorLogPath_->empty()) {
        auto* box = new QWidget(content);
        box->setObjectName("logBox");
        box->setAutoFillBackground(true);
        QPalette boxPalette = box->palette();
        boxPalette.setColor(QPalette::Window,
                            DesignSystem::Colors::controlBackground().resolve(content->palette()));
        box->setPalette(boxPalette);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 8, 12, 8);
        boxLayout->setSpacing(4);
        boxLayout->addWidget(new StyledLabel("Log Location",
                                             DesignSystem::Typography::subheadline(),
                                             DesignSystem::Colors::secondary(), box));
        auto* pathRow = new QHBoxLayout();
        pathRow->setSpacing(4);
        pathRow->addWidget(new SymbolView("folder.fill", 12, box));
        auto* path = monospaced(
            QString::fromStdString(displayedLogPath(LogCollector::getLogDirectoryPath())), box);
        path->setObjectName("logPath");
        pathRow->addWidget(path, 1);
        boxLayout->addLayout(pathRow);
        lower->addWidget(box);

        auto* logButtons = new QHBoxLayout();
        logButtons->setSpacing(12);
        auto* viewLogs = DialogParts::button("View Logs", false, content);
        auto* copyPath = DialogParts::button("Copy Path", false, content);
        copyPath->setObjectName("copyPath");
        QObject::connect(viewLogs, &QPushButton::clicked, content,
                         [] { LogCollector::openLogDirectoryInFinder(); });
        // Each press starts its own timer; the first to run puts the label back.
        QObject::connect(copyPath, &QPushButton::clicked, content, [copyPath] {
            LogCollector::copyLogPathToClipboard();
            copyPath->setText("Copied!");
            // The timer can outlast the button, since a new report deletes the content within
            // those two seconds. The guard then turns null and the callback does nothing. After
            // presses at 0 and 1.5 seconds the label is back at 2.0.
            QPointer<QPushButton> guard(copyPath);
            platform::dispatch::MainQueue::asyncAfter(kCopiedLabelDuration, [guard] {
                if (guard) {
                    guard->setText("Copy Path");
                }
            });
        });
        logButtons->addWidget(viewLogs);
        logButtons->addWidget(copyPath);
        lower->addLayout(logButtons);
    }

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    // With a Continue action it is the default button and Quit stands beside it; without one,
    // quitting is all that is offered.
    if (onContinue_) {
        auto* quit = DialogParts::button("Quit", false, content);
        auto* continueButton = DialogParts::button("Continue", true, content);
        QObject::connect(quit, &QPushButton::clicked, content,
                         [] { platform::NSApplication::terminate(); });
        QObject::connect(continueButton, &QPushButton::clicked, content,
                         [this] { continueClicked(); });
        actions->addWidget(quit);
        actions->addWidget(continueButton);
        // Escape never quits: a person who only wants the dialog gone goes on.
        DialogKeys::attach(*host, continueButton, nullptr);
    } else {
        auto* quit = DialogParts::button("Quit Quorvane", true, content);
        QObject::connect(quit, &QPushButton::clicked, content,
                         [] { platform::NSApplication::terminate(); });
        actions->addWidget(quit);
        DialogKeys::attach(*host, quit, nullptr);
    }
    lower->addSpacing(8);
    lower->addLayout(actions);
    column->addWidget(lowerBox);
    // The support line keeps clear of the buttons however the texts above them wrap.
    column->addSpacing(16);
    // Takes up the spare height, which keeps the support line at the bottom when the texts are
    // short.
    column->addStretch(1);

    // The secondary colour at 70 percent of its own alpha: a fully opaque 255 becomes 178, as the
    // cast drops the fraction.
    QColor supportColor = DesignSystem::Colors::secondary().resolve(content->palette());
    auto* support = DialogParts::centredText(
        QString("Please send the log files to ") + ProductLinks::kSupportAddress,
        DesignSystem::Typography::caption(),
        SystemColor::fixed(QColor(supportColor.red(), supportColor.green(), supportColor.blue(),
                                  static_cast<int>(supportColor.alpha() * 0.7))),
        content);
    support->setObjectName("support");
    column->addWidget(support);
    column->addSpacing(16);
    // A long message (the crash report's takes three lines) makes the dialog taller rather than
    // squeezing the texts below it.
    const int needed =
        column->hasHeightForWidth() ? column->heightForWidth(kWidth) : column->sizeHint().height();
    // A needed height of 390 gives 420, one of 460 gives 460. It is set on every build, so a short
    // report after a long one brings the window back down.
    const int height = std::max(kHeight, needed);
    host->setFixedSize(kWidth, height);
    content->setGeometry(0, 0, kWidth, height);
    return content;
}
