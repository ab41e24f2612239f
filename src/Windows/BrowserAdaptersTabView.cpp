#include "Windows/BrowserAdaptersTabView.h"

#include "Components/BrowserExtensionWidget.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/ScrollFocus.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ExplorerTabs/BrowserExtensionsTabViewModel.h"
#include "ExplorerTabs/SidebarItem.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/InfoCardView.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The scroll area's content, on the window background.
class Background : public QWidget {
public:
    explicit Background(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
    }
};

} // namespace

BrowserAdaptersTabView::BrowserAdaptersTabView(BrowserExtensionsTabViewModel& viewModel,
                                               QWidget* parent)
    : QWidget(parent)
    , viewModel_(viewModel) {
    setObjectName("BrowserAdaptersTabView");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(scroll);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* content = new Background(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(24);

    auto* card = new QWidget(content);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 0, 24, 0);
    cardLayout->addWidget(new InfoCardView(card));
    column->addWidget(card);

    browsersSection_ = new QWidget(content);
    browsersSection_->setObjectName("browsers");
    auto* section = new QVBoxLayout(browsersSection_);
    section->setContentsMargins(24, 0, 24, 0);
    section->setSpacing(16);
    section->addWidget(new StyledLabel("Installed browsers", DesignSystem::Typography::title2(),
                                       DesignSystem::Colors::secondary(), browsersSection_));
    list_ = new BrowserExtensionWidget(viewModel_.allBrowsers(), /*showTitle*/ false,
                                       /*compactMode*/ false, browsersSection_);
    section->addWidget(list_);
    column->addWidget(browsersSection_);

    emptyState_ = new QWidget(content);
    emptyState_->setObjectName("emptyState");
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(32, 48, 32, 48);
    empty->setSpacing(12);
    auto* symbol = new SymbolView("safari", 48, emptyState_);
    symbol->setBrush(QBrush(DesignSystem::Colors::secondary().withAlphaComponent(0.5).resolve()));
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title =
        new StyledLabel("No Supported Browsers Detected", DesignSystem::Typography::title2(),
                        DesignSystem::Colors::secondary(), emptyState_);
    title->setAlignment(Qt::AlignHCenter);
    empty->addWidget(title);
    auto* text = new StyledLabel(
        "Install Chrome, Brave, Edge, Firefox, Opera, or Safari to enable browser workspace "
        "features",
        DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), emptyState_);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    empty->addWidget(text);
    column->addWidget(emptyState_);
    column->addStretch(1);
    scroll->setWidget(content);

    connect(&viewModel_, &BrowserExtensionsTabViewModel::allBrowsersChanged, this,
            [this] { refresh(); });
    auto& center = platform::NotificationCenter::defaultCenter();
    tabObserver_ = platform::ScopedObserver(
        center, center.addObserver(qvnshared::notifications::explorerTabChanged,
                                   platform::Delivery::mainQueue,
                                   [this](const platform::Notification& n) { tabChanged(n); }));
    refresh();
}

BrowserAdaptersTabView::~BrowserAdaptersTabView() {
    tabObserver_.reset();
    viewModel_.stop();
}

bool BrowserAdaptersTabView::isShowingEmptyState() const {
    return emptyState_->isVisibleTo(const_cast<BrowserAdaptersTabView*>(this));
}

void BrowserAdaptersTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewModel_.start();
}

void BrowserAdaptersTabView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    viewModel_.stop();
}

void BrowserAdaptersTabView::refresh() {
    const bool any = !viewModel_.allBrowsers().empty();
    list_->setBrowsers(viewModel_.allBrowsers());
    browsersSection_->setVisible(any);
    emptyState_->setVisible(!any);
}

void BrowserAdaptersTabView::tabChanged(const platform::Notification& notification) {
    const QVariant tab = notification.userInfo.value(QStringLiteral("tab"));
    if (!tab.canConvert<SidebarItem>() || tab.metaType() != QMetaType::fromType<SidebarItem>()) {
        return;
    }
    if (tab.value<SidebarItem>().kind == SidebarItem::Kind::browserAdapters) {
        viewModel_.start();
    } else {
        viewModel_.stop();
    }
}
