#include "Components/BrowserExtensionWidget.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/ScaleOpacityEffect.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "Managers/BrowserDetection.h"
#include "Windows/DialogParts.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/BrowserCatalog.h"
#include "qvncore/SystemSound.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const SystemColor kGreen(SystemColor::Role::systemGreen);
const SystemColor kRed(SystemColor::Role::systemRed);
const SystemColor kBlue(SystemColor::Role::systemBlue);
const SystemColor kPurple(SystemColor::Role::systemPurple);

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor accent(BrowserType type) {
    const auto rgb = browser_type::accentColor(type);
    return QColor::fromRgbF(static_cast<float>(rgb.red), static_cast<float>(rgb.green),
                            static_cast<float>(rgb.blue));
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
    const auto mix = [amount](float a, float b) {
        return static_cast<float>(AnimatedValue::mix(a, b, amount));
    };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

constexpr int kButtonSymbolEdge = 12;
constexpr int kButtonSymbolGap = 4;

// The button's symbol with its gap to the label on its left.
QImage spacedSymbol(const QString& name, const QColor& color, qreal ratio) {
    const QImage symbol = SymbolImage::image(name, kButtonSymbolEdge, color, ratio);
    QImage spaced(QSize(qRound((kButtonSymbolEdge + kButtonSymbolGap) * ratio),
                        qRound(kButtonSymbolEdge * ratio)),
                  QImage::Format_ARGB32_Premultiplied);
    spaced.setDevicePixelRatio(ratio);
    spaced.fill(Qt::transparent);
    QPainter painter(&spaced);
    painter.drawImage(QPointF(kButtonSymbolGap, 0), symbol);
    return spaced;
}

// A change of the adapter's state shows over 0.2 s.
const AnimationCurve& stateChange() {
    static const AnimationCurve curve = AnimationCurve::easeOut(0.2);
    return curve;
}

QFont medium(QFont font) {
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

QIcon browserIcon(BrowserType type) {
    const std::string key = rawValue(type);
    for (const auto& entry : qvncore::browserCatalog()) {
        if (entry.key != key) {
            continue;
        }
        for (const auto& name : entry.desktopEntries) {
            const QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
            if (!icon.isNull()) {
                return icon;
            }
        }
    }
    return {};
}

// The rounded tile with the browser's icon on a wash of its accent colour, and the red badge
// at its top-trailing corner while the row warns.
class BrowserIconTile : public QWidget {
public:
    BrowserIconTile(BrowserType type, bool compact, QWidget* parent)
        : QWidget(parent)
        , type_(type)
        , side_(compact ? 36 : 44)
        , iconSide_(compact ? 24 : 28)
        , radius_(compact ? 6 : 10) {
        // Room for the badge, which sits 4 points beyond the tile's top and trailing edges.
        setFixedSize(side_ + kBadgeOverhang, side_ + kBadgeOverhang);
        icon_ = browserIcon(type);
    }

    void setBrowser(BrowserType type, bool indicator) {
        if (type != type_) {
            type_ = type;
            icon_ = browserIcon(type);
        }
        indicator_ = indicator;
        update();
    }
    bool showsIndicator() const { return indicator_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, kBadgeOverhang, side_, side_);
        QLinearGradient wash(tile.topLeft(), tile.bottomRight());
        wash.setColorAt(0, withAlpha(accent(type_), 0.2));
        wash.setColorAt(1, withAlpha(accent(type_), 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(tile, radius_, radius_);
        const double inset = (side_ - iconSide_) / 2.0;
        const QRectF iconRect = tile.adjusted(inset, inset, -inset, -inset);
        if (!icon_.isNull()) {
            icon_.paint(&painter, iconRect.toAlignedRect());
        } else {
            SymbolImage::paint(painter, iconRect, type_ == BrowserType::safari ? "safari" : "globe",
                               QBrush(DesignSystem::Colors::secondary().resolve(palette())));
        }
        if (indicator_) {
            const QRectF badge(side_ + kBadgeOverhang - 16, 0, 16, 16);
            painter.setBrush(DesignSystem::Colors::windowBackground().resolve(palette()));
            painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
            SymbolImage::paint(painter, badge, "exclamationmark.circle.fill",
                               QBrush(kRed.resolve(palette())));
        }
    }

private:
    static constexpr int kBadgeOverhang = 4;
    BrowserType type_;
    int side_;
    int iconSide_;
    int radius_;
    bool indicator_ = false;
    QIcon icon_;
};

BrowserExtensionRow::BrowserExtensionRow(BrowserInfo browser, bool compactMode, QWidget* parent)
    : QWidget(parent)
    , browser_(std::move(browser))
    , compactMode_(compactMode) {
    setObjectName(QString::fromStdString("row:" + browser_.id()));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    const int padding = compactMode_ ? 12 : 16;
    // The tile's badge overhang sits inside the padding.
    layout->setContentsMargins(padding, padding - 4, padding, padding);
    layout->setSpacing(compactMode_ ? 8 : 12);
    tile_ = new BrowserIconTile(browser_.type, compactMode_, this);
    layout->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    namespace T = DesignSystem::Typography;
    name_ =
        new StyledLabel(browser_.displayName(), medium(compactMode_ ? T::subheadline() : T::body()),
                        DesignSystem::Colors::primary(), this);
    name_->setObjectName("name");
    status_ = new StyledLabel("", compactMode_ ? T::caption() : T::subheadline(),
                              DesignSystem::Colors::secondary(), this);
    status_->setObjectName("status");
    texts->addWidget(name_);
    texts->addWidget(status_);
    layout->addLayout(texts);
    layout->addStretch(1);

    button_ = DialogParts::button("", true, this);
    button_->setObjectName("action");
    button_->setFont(compactMode_ ? T::caption() : T::subheadline());
    // The symbol follows the label, 4 points from it: the style sets an icon right against its
    // text, so the symbol's picture carries the gap on its text side.
    button_->setLayoutDirection(Qt::RightToLeft);
    button_->setIcon(QIcon(QPixmap::fromImage(
        spacedSymbol("arrow.up.forward.square", button_->palette().color(QPalette::ButtonText),
                     devicePixelRatioF()))));
    button_->setIconSize(QSize(kButtonSymbolEdge + kButtonSymbolGap, kButtonSymbolEdge));
    button_->setMinimumHeight(compactMode_ ? 24 : 28);
    connect(button_, &QPushButton::clicked, this, [this] { buttonPressed(); });
    layout->addWidget(button_, 0, Qt::AlignVCenter);

    mark_ = new SymbolView("checkmark.circle.fill", compactMode_ ? 18 : 20, this);
    layout->addWidget(mark_, 0, Qt::AlignVCenter);

    effect_ = new ScaleOpacityEffect(this);
    setGraphicsEffect(effect_);
    for (AnimatedValue* look : {&hoverLook_, &growth_, &stateLook_}) {
        look->setChanged([this] { applyEffect(); });
    }
    apply();
}

void BrowserExtensionRow::setBrowser(const BrowserInfo& browser) {
    if (browser == browser_) {
        return;
    }
    const BrowserAdapterStatus before = adapterStatus();
    if (browserAdapterStatus(browser) != before) {
        // The new state's look takes over from what is shown now.
        fromBackground_ = displayedBackground();
        fromBorder_ = displayedBorder();
        fromOpacity_ = displayedOpacity();
        browser_ = browser;
        stateLook_.setValue(0.0);
        stateLook_.animateTo(1.0, stateChange());
        growth_.animateTo(scale() > 1.0 ? 1.0 : 0.0, stateChange());
    } else {
        browser_ = browser;
    }
    apply();
}

BrowserExtensionRow::RowState BrowserExtensionRow::rowState() const {
    switch (adapterStatus()) {
    case BrowserAdapterStatus::connected:
        return RowState::success;
    case BrowserAdapterStatus::disabled:
    case BrowserAdapterStatus::notConnected:
        return RowState::warning;
    case BrowserAdapterStatus::notInstalled:
    case BrowserAdapterStatus::installed:
        break;
    }
    return RowState::neutral;
}

SystemColor BrowserExtensionRow::statusColor() const {
    switch (rowState()) {
    case RowState::success:
        return kGreen;
    case RowState::warning:
        return kRed;
    case RowState::neutral:
        break;
    }
    return DesignSystem::Colors::secondary();
}

SystemColor BrowserExtensionRow::backgroundColorForState() const {
    switch (rowState()) {
    case RowState::success:
        return kGreen.withAlphaComponent(0.04);
    case RowState::warning:
        return kRed.withAlphaComponent(0.04);
    case RowState::neutral:
        break;
    }
    return SystemColor(SystemColor::Role::controlBackground);
}

SystemColor BrowserExtensionRow::borderColorForState() const {
    switch (rowState()) {
    case RowState::success:
        return kGreen.withAlphaComponent(0.25);
    case RowState::warning:
        return kRed.withAlphaComponent(0.25);
    case RowState::neutral:
        break;
    }
    return (isHovering_ ? DesignSystem::Colors::accent() : DesignSystem::Colors::separator())
        .withAlphaComponent(0.3);
}

QString BrowserExtensionRow::tooltipText() const {
    if (rowState() != RowState::warning) {
        return {};
    }
    return "Shows browser connection status required to save and restore tabs. Click a "
           "disconnected browser to connect it.";
}

double BrowserExtensionRow::scale() const {
    return isHovering_ && adapterStatus() == BrowserAdapterStatus::notInstalled ? 1.01 : 1.0;
}

void BrowserExtensionRow::setHovering(bool hovering) {
    if (hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    hoverLook_.animateTo(hovering ? 1.0 : 0.0, DesignSystem::Animation::quick());
    growth_.animateTo(scale() > 1.0 ? 1.0 : 0.0, DesignSystem::Animation::quick());
    apply();
}

QColor BrowserExtensionRow::restingBackground() const {
    return backgroundColorForState().resolve(palette());
}

QColor BrowserExtensionRow::restingBorder() const {
    if (rowState() != RowState::neutral) {
        return borderColorForState().resolve(palette());
    }
    return mixed(DesignSystem::Colors::separator().withAlphaComponent(0.3).resolve(palette()),
                 DesignSystem::Colors::accent().withAlphaComponent(0.3).resolve(palette()),
                 hoverLook_.value());
}

double BrowserExtensionRow::displayedScale() const {
    return AnimatedValue::mix(1.0, 1.01, growth_.value());
}

double BrowserExtensionRow::displayedOpacity() const {
    return AnimatedValue::mix(fromOpacity_, rowOpacity(), stateLook_.value());
}

QColor BrowserExtensionRow::displayedBackground() const {
    if (stateLook_.value() >= 1.0 || !fromBackground_.isValid()) {
        return restingBackground();
    }
    return mixed(fromBackground_, restingBackground(), stateLook_.value());
}

QColor BrowserExtensionRow::displayedBorder() const {
    if (stateLook_.value() >= 1.0 || !fromBorder_.isValid()) {
        return restingBorder();
    }
    return mixed(fromBorder_, restingBorder(), stateLook_.value());
}

void BrowserExtensionRow::applyEffect() {
    const double scale = displayedScale();
    const double opacity = displayedOpacity();
    effect_->set(scale, opacity);
    // At rest and opaque the row paints itself directly, without a picture on every paint.
    effect_->setEnabled(scale != 1.0 || opacity != 1.0);
    update();
}

QPushButton* BrowserExtensionRow::actionButton() const {
    return button_->isVisibleTo(const_cast<BrowserExtensionRow*>(this)) ? button_ : nullptr;
}

QString BrowserExtensionRow::trailingSymbol() const {
    return mark_->isVisibleTo(const_cast<BrowserExtensionRow*>(this)) ? mark_->symbolName()
                                                                      : QString();
}

void BrowserExtensionRow::apply() {
    const BrowserAdapterStatus status = adapterStatus();
    tile_->setBrowser(browser_.type, showsIndicator());
    name_->setText(browser_.displayName());
    status_->setText(statusText());
    status_->setTextColor(statusColor());

    const bool hasButton =
        status == BrowserAdapterStatus::notInstalled || status == BrowserAdapterStatus::disabled;
    button_->setText(status == BrowserAdapterStatus::disabled ? "Enable Adapter"
                                                              : "Install Adapter");
    button_->setVisible(hasButton);
    const bool hasMark =
        status == BrowserAdapterStatus::notConnected || status == BrowserAdapterStatus::connected;
    if (hasMark) {
        const bool connected = status == BrowserAdapterStatus::connected;
        mark_->setSymbolName(connected ? "checkmark.circle.fill" : "exclamationmark.circle.fill");
        mark_->setBrush(QBrush((connected ? kGreen : kRed).resolve(palette())));
    }
    mark_->setVisible(hasMark);
    applyEffect();
    conditionalHelp(this, isHovering_ ? tooltipText() : QString());
    update();
}

void BrowserExtensionRow::buttonPressed() {
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    if (adapterStatus() == BrowserAdapterStatus::disabled) {
        BrowserDetection::shared().openExtensionManagementPage(browser_.type);
    } else {
        BrowserDetection::shared().openStore(browser_.type);
    }
}

void BrowserExtensionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole row grows through its effect; here only its own shape is drawn.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setBrush(displayedBackground());
    painter.setPen(QPen(displayedBorder(), 1));
    painter.drawRoundedRect(box, 12, 12);
}

void BrowserExtensionRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void BrowserExtensionRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

namespace {

// The green tile of the "All Set!" card.
class CheckTile : public QWidget {
public:
    explicit CheckTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = kGreen.resolve(palette());
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        wash.setColorAt(0, withAlpha(green, 0.2));
        wash.setColorAt(1, withAlpha(green, 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        SymbolImage::paint(painter, QRectF(12, 12, 20, 20), "checkmark.circle.fill", QBrush(green));
    }
};

} // namespace

EmptyBrowsersView::EmptyBrowsersView(QWidget* parent)
    : QWidget(parent) {
    setObjectName("EmptyBrowsersView");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new CheckTile(this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(new StyledLabel("All Set!", medium(DesignSystem::Typography::body()),
                                     DesignSystem::Colors::primary(), this));
    texts->addWidget(new StyledLabel("Adapters installed for all detected browsers",
                                     DesignSystem::Typography::subheadline(),
                                     DesignSystem::Colors::secondary(), this));
    layout->addLayout(texts);
    layout->addStretch(1);
}

void EmptyBrowsersView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(SystemColor(SystemColor::Role::controlBackground).resolve(palette()));
    painter.setPen(QPen(withAlpha(kGreen.resolve(palette()), 0.3), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

BrowserExtensionWidget::BrowserExtensionWidget(std::vector<BrowserInfo> browsers, bool showTitle,
                                               bool compactMode, QWidget* parent)
    : QWidget(parent)
    , browsers_(std::move(browsers))
    , compactMode_(compactMode) {
    setObjectName("BrowserExtensionWidget");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compactMode_ ? 12 : 16);
    if (showTitle) {
        title_ = new QWidget(this);
        title_->setObjectName("title");
        auto* titleColumn = new QVBoxLayout(title_);
        titleColumn->setContentsMargins(0, 0, 0, 0);
        titleColumn->setSpacing(compactMode_ ? 12 : 16);
        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        auto* symbol = new SymbolView("puzzlepiece.extension.fill", 16, title_);
        QLinearGradient gradient(QPointF(0, 0),
                                 QPointF(symbol->sizeHint().width(), symbol->sizeHint().height()));
        gradient.setColorAt(0, kBlue.resolve());
        gradient.setColorAt(1, kPurple.resolve());
        symbol->setBrush(QBrush(gradient));
        heading->addWidget(symbol, 0, Qt::AlignVCenter);
        heading->addWidget(new StyledLabel("Browser Adapters",
                                           compactMode_ ? DesignSystem::Typography::title3()
                                                        : DesignSystem::Typography::title2(),
                                           DesignSystem::Colors::primary(), title_),
                           0, Qt::AlignVCenter);
        heading->addStretch(1);
        titleColumn->addLayout(heading);
        auto* subtitle = new StyledLabel(
            "Install the Quorvane adapter to restore browser tabs with workspaces",
            DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), title_);
        subtitle->setWordWrap(true);
        titleColumn->addWidget(subtitle);
        column->addWidget(title_);
    }
    empty_ = new EmptyBrowsersView(this);
    column->addWidget(empty_);
    list_ = new QWidget(this);
    list_->setObjectName("rows");
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(compactMode_ ? 8 : 12);
    column->addWidget(list_);
    rebuild();
}

void BrowserExtensionWidget::setBrowsers(std::vector<BrowserInfo> browsers) {
    if (browsers == browsers_) {
        return;
    }
    browsers_ = std::move(browsers);
    rebuild();
}

void BrowserExtensionWidget::rebuild() {
    const auto sorted = sortedBrowsers();
    std::map<std::string, BrowserExtensionRow*> kept;
    for (const auto& browser : sorted) {
        BrowserExtensionRow* row = nullptr;
        if (auto found = rowsById_.find(browser.id()); found != rowsById_.end()) {
            row = found->second;
            rowsById_.erase(found);
            row->setBrowser(browser);
        } else {
            row = new BrowserExtensionRow(browser, compactMode_, list_);
        }
        kept[browser.id()] = row;
    }
    for (auto& [id, row] : rowsById_) {
        delete row;
    }
    rowsById_ = std::move(kept);
    // Lay the rows out in display order.
    while (listLayout_->count() > 0) {
        delete listLayout_->takeAt(0);
    }
    for (const auto& browser : sorted) {
        listLayout_->addWidget(rowsById_[browser.id()]);
    }
    empty_->setVisible(sorted.empty());
    list_->setVisible(!sorted.empty());
}

std::vector<BrowserExtensionRow*> BrowserExtensionWidget::rows() const {
    std::vector<BrowserExtensionRow*> out;
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (auto* row = qobject_cast<BrowserExtensionRow*>(listLayout_->itemAt(i)->widget())) {
            out.push_back(row);
        }
    }
    return out;
}

bool BrowserExtensionWidget::isShowingEmptyView() const {
    return empty_->isVisibleTo(const_cast<BrowserExtensionWidget*>(this));
}
