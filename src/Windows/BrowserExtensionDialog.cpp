#include "Windows/BrowserExtensionDialog.h"

#include "Components/AppearAnimation.h"
#include "Components/BrowserExtensionWidget.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/ScrollFocus.h"
#include "Components/StyledLabel.h"
#include "Managers/BrowserDetection.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const SystemColor kBlue(SystemColor::Role::systemBlue);
const SystemColor kPurple(SystemColor::Role::systemPurple);

// The header's disc: a blue-to-purple wash with the adapter symbol in the same gradient.
class AdapterBadge : public QWidget {
public:
    explicit AdapterBadge(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(90, 90);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        QColor glow = kBlue.resolve();
        glow.setAlphaF(0.2F);
        shadow->setColor(glow);
        shadow->setBlurRadius(30);
        shadow->setOffset(0, 6);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor blue = kBlue.resolve(palette());
        QColor purple = kPurple.resolve(palette());
        QColor washStart = blue;
        QColor washEnd = purple;
        washStart.setAlphaF(0.2F);
        washEnd.setAlphaF(0.15F);
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        wash.setColorAt(0, washStart);
        wash.setColorAt(1, washEnd);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(QRectF(rect()));
        const QRectF symbol(26, 26, 38, 38);
        QLinearGradient fill(symbol.topLeft(), symbol.bottomRight());
        fill.setColorAt(0, blue);
        fill.setColorAt(1, purple);
        SymbolImage::paint(painter, symbol, "puzzlepiece.extension.fill", QBrush(fill));
    }
};

// Running browsers first; otherwise the detection's order.
void runningFirst(std::vector<BrowserInfo>& browsers) {
    std::stable_sort(
        browsers.begin(), browsers.end(),
        [](const BrowserInfo& a, const BrowserInfo& b) { return a.isRunning && !b.isRunning; });
}

} // namespace

BrowserExtensionDialog::BrowserExtensionDialog(std::function<void()> onComplete, QWidget* parent)
    : DialogContent(parent)
    , onComplete_(std::move(onComplete)) {
    setObjectName("BrowserExtensionDialog");
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(32);

    auto* header = new QVBoxLayout();
    // 20 between the badge and the texts, 12 of which are the shadow's room below the badge.
    header->setSpacing(8);
    // The badge sits in a holder of its own so that its entrance does not replace its shadow
    // (a widget has one graphics effect), with room around it for the shadow.
    icon_ = new QWidget(this);
    icon_->setObjectName("icon");
    auto* holder = new QVBoxLayout(icon_);
    holder->setContentsMargins(16, 0, 16, 12);
    holder->addWidget(new AdapterBadge(icon_));
    header->addWidget(icon_, 0, Qt::AlignHCenter);
    texts_ = new QWidget(this);
    texts_->setObjectName("texts");
    auto* texts = new QVBoxLayout(texts_);
    texts->setContentsMargins(16, 0, 16, 0);
    texts->setSpacing(8);
    texts->addWidget(DialogParts::centredText("Browser Adapters",
                                              DesignSystem::Typography::title1(),
                                              DesignSystem::Colors::primary(), texts_));
    texts->addWidget(DialogParts::centredText(
        "Install Quorvane adapters to restore browser tabs automatically when switching "
        "workspaces",
        DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), texts_));
    header->addWidget(texts_);
    column->addLayout(header);
    column->addSpacing(24);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("sections");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(scroll_);
    scroll_->setMaximumHeight(320);
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: "
                           "transparent; }");
    sections_ = new QWidget(scroll_);
    sectionsLayout_ = new QVBoxLayout(sections_);
    sectionsLayout_->setContentsMargins(32, 0, 32, 0);
    sectionsLayout_->setSpacing(16);
    scroll_->setWidget(sections_);
    column->addWidget(scroll_);
    column->addStretch(1);

    buttons_ = new QWidget(this);
    buttons_->setObjectName("buttons");
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    skipButton_ = DialogParts::button("Skip for Now", false, buttons_);
    skipButton_->setFont(DesignSystem::Typography::body());
    QFont continueFont = DesignSystem::Typography::body();
    continueFont.setWeight(QFont::Medium);
    continueButton_ = DialogParts::button("Continue", true, buttons_);
    continueButton_->setFont(continueFont);
    for (auto* button : {skipButton_, continueButton_}) {
        button->setMinimumSize(120, 36);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addWidget(buttons_);
    column->addSpacing(24);

    connect(continueButton_, &QPushButton::clicked, this, [this] {
        qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
        complete();
    });
    connect(skipButton_, &QPushButton::clicked, this, [this] { presentSkipConfirmation(); });
    rebuildSections();
}

void BrowserExtensionDialog::refreshBrowserStatus() {
    const auto all = BrowserDetection::shared().getAllInstalledBrowsers();
    needing_.clear();
    withExtension_.clear();
    for (const auto& browser : all) {
        // A switched-off adapter needs action too.
        if (!browser.hasAdapter || browser.isDisabled) {
            needing_.push_back(browser);
        } else {
            withExtension_.push_back(browser);
        }
    }
    runningFirst(needing_);
    runningFirst(withExtension_);
    rebuildSections();
    if (!appearAnimationComplete_) {
        appearAnimationComplete_ = true;
        AppearAnimation::run(*icon_, 0.1, AnimationCurve::spring(0.5, 0.7, 0));
        AppearAnimation::run(*texts_, 0.3, AnimationCurve::easeOut(0.4));
        AppearAnimation::run(*scroll_, 0.5, AnimationCurve::easeOut(0.4), 10);
        AppearAnimation::run(*buttons_, 0.5, AnimationCurve::easeOut(0.4));
    }
}

void BrowserExtensionDialog::rebuildSections() {
    while (QLayoutItem* item = sectionsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto addSection = [this](const QString& title, const std::vector<BrowserInfo>& browsers) {
        if (browsers.empty()) {
            return;
        }
        auto* section = new QWidget(sections_);
        section->setObjectName(title);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* heading = new StyledLabel(title, DesignSystem::Typography::caption(),
                                        DesignSystem::Colors::secondary(), section);
        heading->setObjectName("heading");
        heading->setContentsMargins(8, 0, 8, 0);
        layout->addWidget(heading);
        for (const auto& browser : browsers) {
            layout->addWidget(new BrowserExtensionRow(browser, /*compactMode*/ false, section));
        }
        sectionsLayout_->addWidget(section);
    };
    addSection("ACTION REQUIRED", needing_);
    addSection("ALREADY INSTALLED", withExtension_);
    const bool any = !needing_.empty() || !withExtension_.empty();
    scroll_->setVisible(any);
}

QStringList BrowserExtensionDialog::sectionTitles() const {
    QStringList titles;
    for (int i = 0; i < sectionsLayout_->count(); ++i) {
        if (QWidget* section = sectionsLayout_->itemAt(i)->widget()) {
            titles << section->objectName();
        }
    }
    return titles;
}

std::vector<BrowserExtensionRow*> BrowserExtensionDialog::sectionRows(const QString& title) const {
    std::vector<BrowserExtensionRow*> rows;
    for (int i = 0; i < sectionsLayout_->count(); ++i) {
        QWidget* section = sectionsLayout_->itemAt(i)->widget();
        if (section == nullptr || section->objectName() != title) {
            continue;
        }
        for (auto* row :
             section->findChildren<BrowserExtensionRow*>(QString(), Qt::FindDirectChildrenOnly)) {
            rows.push_back(row);
        }
    }
    return rows;
}

bool BrowserExtensionDialog::showingSkipConfirmation() const {
    return skipConfirmation() != nullptr;
}

QMessageBox* BrowserExtensionDialog::skipConfirmation() const {
    return skipConfirmation_ && skipConfirmation_->isVisible() ? skipConfirmation_.data() : nullptr;
}

void BrowserExtensionDialog::presentSkipConfirmation() {
    if (showingSkipConfirmation()) {
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle("Skip Adapter Setup?");
    alert->setText("Skip Adapter Setup?");
    alert->setInformativeText("Adapters are recommended for full workspace functionality. You "
                              "can install them later from the Browser Adapters tab in Explorer.");
    QPushButton* cancel = alert->addButton("Cancel", QMessageBox::RejectRole);
    QPushButton* skip = alert->addButton("Skip", QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    skipConfirmation_ = alert;
    connect(skip, &QPushButton::clicked, this, [this] {
        qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
        complete();
    });
    // A sheet over the dialog: nothing waits for the answer.
    alert->open();
}

void BrowserExtensionDialog::complete() {
    if (onComplete_) {
        onComplete_();
    }
}
