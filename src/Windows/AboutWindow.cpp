#include "Windows/AboutWindow.h"

#include "Components/DesignSystem/AppIcon.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/WindowFrame.h"
#include "Windows/DialogParts.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"
#include "qvncore/Core.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

AboutWindow& AboutWindow::shared() {
    return platform::SharedInstances::get<AboutWindow>();
}

std::string AboutWindow::coreVersionText(const std::string& coreVersion) {
    std::string text =
        QString::fromUtf8(coreVersion.data(), static_cast<qsizetype>(coreVersion.size()))
            .toStdString();
    const std::string prefix = "qvncore v";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
        text.erase(at, prefix.size());
    }
    return text;
}

namespace {
constexpr int kWidth = 520;
constexpr int kHeight = 480;
} // namespace

AboutWindow::AboutWindow()
    : Window(/*usesBlur*/ false, /*preload*/ false) {
    // Titled and closable, nothing more: no minimise or maximise button.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setObjectName("AboutWindow");
    window->setWindowTitle("About Quorvane");
    window->setFixedSize(kWidth, kHeight);
    auto* content = new DialogContent(window);
    content->setGeometry(0, 0, kWidth, kHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    column->addSpacing(48);
    const QPixmap icon = DesignSystem::AppIcon::icon().pixmap(100, 100);
    if (!icon.isNull()) {
        auto* image = new QLabel(content);
        image->setObjectName("icon");
        image->setPixmap(icon);
        image->setAlignment(Qt::AlignCenter);
        column->addWidget(image);
        column->addSpacing(16);
    }
    auto* name = DialogParts::centredText("Quorvane", DesignSystem::Typography::title1(),
                                          DesignSystem::Colors::primary(), content);
    column->addWidget(name);
    column->addSpacing(4);
    auto* appVersion = DialogParts::centredText(
        QString::fromStdString("App Version: " +
                               BundleInfo::aboutVersionString(BundleInfo::mainBundle())),
        DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), content);
    appVersion->setObjectName("appVersion");
    auto* coreVersion = DialogParts::centredText(
        QString::fromStdString("Core Version: " + coreVersionText(qvncore::Core::coreVersion())),
        DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), content);
    coreVersion->setObjectName("coreVersion");
    column->addWidget(appVersion);
    column->addSpacing(4);
    column->addWidget(coreVersion);
    column->addSpacing(24);
    column->addStretch(1);
    auto* footer = DialogParts::centredText("© Quorvane contributors. All rights reserved.",
                                            DesignSystem::Typography::caption(),
                                            DesignSystem::Colors::secondary(), content);
    column->addWidget(footer);
    column->addSpacing(24);
    WindowFrame::setLevel(*window, platform::NSWindowLevel::floating);
    // Not delegated: the close button closes; a later show() presents it again.
    setWindow(window, /*delegate*/ false);
    centerWindow();
}
