#pragma once

// The saved workspaces as a grid of cards, three equal columns 12 points apart, or an empty
// state when the list shows none ("No Saved Workspaces", or "No Workspaces Found" while a search
// is in force).
//
// The grid is lazy: its height follows from the number of rows, and a card is made only when
// its row comes near the visible part of the enclosing scroll area (rows beyond it stay empty
// until scrolled to), so a list of thousands costs only the cards in view. Each card is
// identified by its workspace's id and the list's refresh trigger: a card whose identity
// survives a refresh is kept (with its hover and opening state) and moved to its new place;
// the others are made anew.
//
// A card that a search or filter takes out of the list is kept hidden while it is at rest (not
// opening, no alert or popover, its hover cleared), the latest few dozen of them, so the next
// keystroke that brings it back shows it again instead of building it and decoding its
// thumbnail anew; it is the card a fresh one would be. A new refresh trigger, a changed record
// or a card with state of its own still means a new card.
//
// For the same reason a card at rest that scrolling has left far behind goes once more than a
// few screens of them wait out of view (the farthest first), so a long scroll through thousands
// keeps a few dozen cards (and their decoded screenshots) rather than all it met; scrolled back
// to, it is made anew like any card coming into view.
//
// From the keyboard the grid is one stop of the Tab chain, at the card the keyboard last
// reached (the first at the start): the arrows move the focus to the card beside, above or
// below, Home and End to the first and the last, making the card and scrolling it into view
// when it is not.

#include "ExplorerTabs/WorkspaceData.h"
#include "qvncore/Screenshot.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QScrollArea;
class StyledLabel;
class SymbolView;
class WorkspaceCardView;

class SavedWorkspaceListView : public QWidget {
    Q_OBJECT
public:
    explicit SavedWorkspaceListView(qvncore::Screenshot currentScreenshot,
                                    QWidget* parent = nullptr);

    // Shows `workspaces` (the list model's filtered list, in display order).
    void setWorkspaces(std::vector<WorkspaceData> workspaces);
    // The descriptions follow the sort order.
    void refreshDescriptions();

    // The identity of a card: the id, "-", the refresh trigger in upper case.
    static QString cardIdentity(const std::string& id, const QUuid& refreshTrigger);

    bool isShowingEmptyState() const;
    QString emptyStateTitle() const;
    QString emptyStateSubtitle() const;
    QString emptyStateSymbol() const;
    // The cards made so far, by identity.
    const std::map<QString, WorkspaceCardView*>& cards() const { return cards_; }
    // The card of the workspace at `index` of the list; none while not made.
    WorkspaceCardView* cardAt(size_t index) const;
    size_t workspaceCount() const { return workspaces_.size(); }

    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 12;

    // Makes the cards of the rows that are (nearly) visible.
    void materializeVisible();

    // The index of the workspace whose card holds the grid's stop in the Tab chain.
    size_t keyboardIndex() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int cardWidth(int width) const;
    QRect cardRect(size_t index, int width) const;
    QRect visibleArea() const;
    void layoutCards();
    void watchScrolling();
    WorkspaceCardView* makeCard(size_t index);
    void park(std::map<QString, WorkspaceCardView*>::iterator card);
    void placeCard(WorkspaceCardView* card, const QRect& geometry);
    void dropDistantCards(const QRect& near);
    void moveFocus(WorkspaceCardView* from, int key);
    void applyTabStop(WorkspaceCardView* card, size_t index) const;

    qvncore::Screenshot currentScreenshot_;
    std::vector<WorkspaceData> workspaces_;
    std::vector<QString> identities_;
    std::map<QString, WorkspaceCardView*> cards_;
    // Hidden cards at rest whose workspace the list does not show now, by identity; all of the
    // current refresh trigger.
    struct Parked {
        WorkspaceCardView* card;
        // When it was parked: the longest parked goes first.
        uint64_t order;
    };
    std::map<QString, Parked> parked_;
    uint64_t parkings_ = 0;
    QUuid parkedTrigger_;
    // About what the grid holds made at once (the rows near the visible part and the distant
    // ones kept), so the keystroke after a search's step finds the cards the step hid. Each
    // holds its picture (a few hundred kilobytes) and a dozen widgets.
    static constexpr size_t kMaxParkedCards = 96;
    // Cards at rest kept beyond the rows near the visible part.
    static constexpr size_t kMaxDistantCards = 48;
    QWidget* emptyState_ = nullptr;
    SymbolView* emptySymbol_ = nullptr;
    StyledLabel* emptyTitle_ = nullptr;
    StyledLabel* emptySubtitle_ = nullptr;
    QPointer<QScrollArea> scrollArea_;
    // The workspace whose card the keyboard last reached; the first one when it is not listed.
    std::string keyboardWorkspace_;
};
