#pragma once

// The adapter status list: one row per browser with its icon, name and adapter state, and the
// one action that fixes a missing or switched-off adapter ("Install Adapter" opens the
// adapter's store page in that browser, "Enable Adapter" its extension management page). Rows
// needing action come first. Without browsers the list shows the "All Set!" card.
//
// Views only: the caller hands in fresh BrowserInfo values whenever it reloads (setBrowsers);
// rows keep their hover state across reloads, found again by browser.

#include "Components/DesignSystem/AnimatedValue.h"
#include "Components/DesignSystem/SystemColor.h"
#include "Managers/BrowserAdapterStatus.h"
#include "Managers/BrowserInfo.h"

#include <QIcon>
#include <QWidget>

#include <map>
#include <vector>

class ScaleOpacityEffect;
class QLabel;
class QPushButton;
class QVBoxLayout;
class BrowserIconTile;
class StyledLabel;
class SymbolView;

// The browser's own icon from the icon theme (through the names of its desktop entries), or
// the "safari" (Safari) or "globe" symbol when no installed application supplies one.
QIcon browserIcon(BrowserType type);

class BrowserExtensionRow : public QWidget {
    Q_OBJECT
public:
    enum class RowState { success, warning, neutral };

    BrowserExtensionRow(BrowserInfo browser, bool compactMode, QWidget* parent = nullptr);

    const BrowserInfo& browser() const { return browser_; }
    void setBrowser(const BrowserInfo& browser);
    bool compactMode() const { return compactMode_; }

    BrowserAdapterStatus adapterStatus() const { return browserAdapterStatus(browser_); }
    RowState rowState() const;
    bool showsIndicator() const { return rowState() == RowState::warning; }
    QString statusText() const { return ::statusText(adapterStatus()); }
    SystemColor statusColor() const;
    SystemColor backgroundColorForState() const;
    SystemColor borderColorForState() const;
    QString tooltipText() const;
    double rowOpacity() const { return rowState() == RowState::success ? 0.9 : 1.0; }

    bool isHovering() const { return isHovering_; }
    void setHovering(bool hovering);
    // 1.01 while hovered with no adapter, else 1.
    double scale() const;
    // What the row shows on its way to its state: the pointer's coming and going takes 0.15 s,
    // a change of the adapter's state 0.2 s (its colours, opacity and scale), and the row grows
    // as a whole, its icon, texts and button with it.
    double displayedScale() const;
    double displayedOpacity() const;
    QColor displayedBackground() const;
    QColor displayedBorder() const;

    // "Install Adapter" or "Enable Adapter"; none for the other states.
    QPushButton* actionButton() const;
    // The trailing mark's symbol: "exclamationmark.circle.fill", "checkmark.circle.fill", or
    // empty when a button or nothing trails.
    QString trailingSymbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void apply();
    void buttonPressed();
    void applyEffect();
    // The colours of the state as shown at rest, with the pointer's share of the border.
    QColor restingBackground() const;
    QColor restingBorder() const;

    BrowserInfo browser_;
    bool compactMode_;
    bool isHovering_ = false;
    BrowserIconTile* tile_;
    StyledLabel* name_;
    StyledLabel* status_;
    QPushButton* button_;
    SymbolView* mark_;
    ScaleOpacityEffect* effect_;
    // The pointer's share of the look (the border's accent), 0 to 1.
    AnimatedValue hoverLook_;
    // How far the row has grown, 0 (1.0) to 1 (1.01).
    AnimatedValue growth_;
    // From the look before the last change of state (0) to the state's own (1).
    AnimatedValue stateLook_{1.0};
    QColor fromBackground_;
    QColor fromBorder_;
    double fromOpacity_ = 1.0;
};

// The "All Set!" card.
class EmptyBrowsersView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyBrowsersView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BrowserExtensionWidget : public QWidget {
    Q_OBJECT
public:
    BrowserExtensionWidget(std::vector<BrowserInfo> browsers, bool showTitle, bool compactMode,
                           QWidget* parent = nullptr);

    void setBrowsers(std::vector<BrowserInfo> browsers);
    const std::vector<BrowserInfo>& browsers() const { return browsers_; }
    std::vector<BrowserInfo> sortedBrowsers() const { return ::sortedBrowsers(browsers_); }

    // The rows in display order (tests look at them).
    std::vector<BrowserExtensionRow*> rows() const;
    bool isShowingEmptyView() const;
    bool showsTitle() const { return title_ != nullptr; }

private:
    void rebuild();

    std::vector<BrowserInfo> browsers_;
    bool compactMode_;
    QWidget* title_ = nullptr;
    EmptyBrowsersView* empty_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::map<std::string, BrowserExtensionRow*> rowsById_;
};
