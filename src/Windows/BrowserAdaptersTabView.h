#pragma once

// The Explorer's Browser Adapters tab: the card that explains adapters, then the installed
// browsers with the state of each adapter (the adapter status list), or an empty state when no
// supported browser is installed. While it is on screen its model polls and follows the core's
// connection changes: it starts when the tab appears or is selected again, and stops when the
// tab disappears or another tab is selected.

#include "platform/NotificationCenter.h"

#include <QWidget>

class BrowserExtensionsTabViewModel;
class BrowserExtensionWidget;
class QLabel;

class BrowserAdaptersTabView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserAdaptersTabView(BrowserExtensionsTabViewModel& viewModel,
                                    QWidget* parent = nullptr);
    ~BrowserAdaptersTabView() override;

    BrowserExtensionWidget* statusList() const { return list_; }
    bool isShowingEmptyState() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void tabChanged(const platform::Notification& notification);

    BrowserExtensionsTabViewModel& viewModel_;
    QWidget* browsersSection_;
    BrowserExtensionWidget* list_;
    QWidget* emptyState_;
    platform::ScopedObserver tabObserver_;
};
