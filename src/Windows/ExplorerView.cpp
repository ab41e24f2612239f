#include "Windows/ExplorerView.h"

#include "Components/ScrollBarLook.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Windows/ExplorerDetailScreens.h"
#include "Windows/ExplorerNeighbours.h"
#include "Windows/ExplorerToolbar.h"
#include "Windows/SidebarView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

ExplorerView::ExplorerView(QWidget* parent)
    : QWidget(parent)
    , factory_(&ExplorerDetailScreens::currentDetailView) {
    setObjectName("explorerView");
    ScrollBarLook::install(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new ExplorerToolbar(this);
    column->addWidget(toolbar_);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Mid);
    column->addWidget(rule);

    auto* split = new QHBoxLayout();
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    sidebar_ = new SidebarView(this);
    split->addWidget(sidebar_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    split->addWidget(divider);
    detailColumn_ = new QWidget(this);
    detailColumn_->setObjectName("detailColumn");
    detailLayout_ = new QVBoxLayout(detailColumn_);
    detailLayout_->setContentsMargins(kDetailPadding, kDetailPadding, kDetailPadding,
                                      kDetailPadding);
    split->addWidget(detailColumn_, 1);
    column->addLayout(split, 1);

    connect(&ExplorerViewModel::shared(), &ExplorerViewModel::selectedTabChanged, this, [this] {
        rebuildDetail();
        updateTitle();
    });
    ExplorerNeighbours::observeUnreadCount(this, [this] { updateTitle(); });
    rebuildDetail();
    updateTitle();
}

QString ExplorerView::navigationTitle(const SidebarItem& tab, int unreadCount) {
    if (tab.kind == SidebarItem::Kind::notifications && unreadCount > 0) {
        return tab.displayTitle() + QStringLiteral(" (%1)").arg(unreadCount);
    }
    return tab.displayTitle();
}

void ExplorerView::setDetailFactory(DetailFactory factory) {
    factory_ = std::move(factory);
    rebuildDetail();
}

void ExplorerView::rebuildDetail() {
    // The old screen goes at once, so what it holds (a recorder that records, a preview that
    // suspends the auto-hide) lets go before the new one is built.
    delete detail_.data();
    detail_ = factory_(ExplorerViewModel::shared().selectedTab(), detailColumn_);
    if (detail_) {
        detailLayout_->addWidget(detail_, 1);
        // In a shown window at once, not a turn of the loop later: what the screen holds acts
        // on what is visible (a recorder stops when it is hidden).
        detail_->show();
    }
}

void ExplorerView::updateTitle() {
    window()->setWindowTitle(navigationTitle(ExplorerViewModel::shared().selectedTab(),
                                             ExplorerNeighbours::unreadCount()));
}
