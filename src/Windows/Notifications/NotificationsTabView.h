#pragma once

// The notifications tab of the Explorer: a header with the All / Pinned filter tabs and, while
// the filter shows messages, "Mark All Read" and "Dismiss All"; below it the message rows (or
// an empty state). Once the screen is shown, rows that come (a new message, a filter switch)
// grow from 95 % in their places as they fade in, rows that go (Dismiss, Dismiss All) shrink
// and fade out where they stood, and the rows that stay glide to their new places; the empty
// state and the bulk actions fade. A click on a row, or a click on a system notification, marks the
// message read and opens its page over the list; Back returns to the list with the same filter. The
// page and the list move in from (and out to) the trailing edge as they fade, drawn from
// pictures of them by one stage widget; a page that is leaving takes no clicks and is deleted
// once it is gone.
//
// The screen owns no message data: every list and action is the shared model's. Rows are made
// as they scroll into view. A notification click that came before the screen existed is
// opened when it is created.

#include "Windows/Notifications/NotificationFilter.h"
#include "qvncore/Message.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class LayerSlideStage;
class LayerSlideTransition;
class ScaleFadeTransition;
class FilterTab;
class NotificationDetailView;
class NotificationRow;
class NotificationsViewModel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class StyledLabel;
class SymbolTextButton;
class SymbolView;

class NotificationsTabView : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsTabView(QWidget* parent = nullptr);
    ~NotificationsTabView() override;

    NotificationFilter selectedFilter() const { return selectedFilter_; }
    void setSelectedFilter(NotificationFilter filter);
    const std::optional<qvncore::Message>& selectedMessage() const { return selectedMessage_; }

    std::vector<qvncore::Message> pinnedMessages() const;
    std::vector<qvncore::Message> filteredMessages() const;

    void dismissAll();
    void markAllRead();
    // What the list's row callbacks and the page's Back do.
    void openMessage(const qvncore::Message& message);
    void closeDetail();

    // What the screen shows now (tests look at it).
    FilterTab* filterTab(NotificationFilter filter) const;
    SymbolTextButton* markAllReadButton() const { return markAllReadButton_; }
    SymbolTextButton* dismissAllButton() const { return dismissAllButton_; }
    bool isShowingEmptyState() const;
    QString emptyStateTitleText() const;
    // The rows made so far, in list order.
    std::vector<NotificationRow*> rows() const;
    // The page of the selected message (none while the list is shown or coming back).
    NotificationDetailView* detailView() const { return detail_; }
    QWidget* listLayer() const { return listLayer_; }
    // Whether the list or a page is still moving.
    bool isTransitioning() const;
    // What draws the list and the pages while they move.
    LayerSlideStage* slideStage() const { return stage_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* emptyStateView() const { return emptyState_; }
    // Rows of messages that left the list, still fading out where they stood.
    std::vector<NotificationRow*> leavingRows() const;

    // Rows made at first and added each time the list is scrolled near its end.
    static constexpr int kRowBatch = 40;

private:
    // `animated`: rows, the empty state and the bulk actions come and go with their
    // transitions (not while the screen is first built or rows are added on scrolling).
    void rebuild(bool animated = true);
    void rebuildRows(bool animated);
    void layOutRows(const std::vector<NotificationRow*>& order);
    void rowLeft(const QString& id, NotificationRow* row);
    void openPendingMessage();
    void materializeMore();
    NotificationRow* makeRow(const qvncore::Message& message);

    NotificationsViewModel& viewModel_;
    std::optional<qvncore::Message> selectedMessage_;
    NotificationFilter selectedFilter_ = NotificationFilter::all;

    QStackedLayout* layers_ = nullptr;
    QWidget* layered_ = nullptr;
    QWidget* listLayer_ = nullptr;
    LayerSlideStage* stage_ = nullptr;
    LayerSlideTransition* listTransition_ = nullptr;
    std::vector<FilterTab*> tabs_;
    SymbolTextButton* markAllReadButton_ = nullptr;
    SymbolTextButton* dismissAllButton_ = nullptr;
    QStackedLayout* listOrEmpty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* emptyState_ = nullptr;
    ScaleFadeTransition* emptyTransition_ = nullptr;
    SymbolView* emptySymbol_ = nullptr;
    StyledLabel* emptyTitle_ = nullptr;
    StyledLabel* emptyMessage_ = nullptr;
    NotificationDetailView* detail_ = nullptr;

    // Rows by message id, so a row keeps its own state while its message stays listed.
    QHash<QString, NotificationRow*> rowsById_;
    // Rows whose messages left, by message id, until they have faded out; one whose message
    // comes back turns round.
    QHash<QString, NotificationRow*> leavingById_;
    std::vector<NotificationRow*> rowOrder_;
    int materialized_ = kRowBatch;
};
