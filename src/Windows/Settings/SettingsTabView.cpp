/*
 * Shows the settings groups of one category as a scrolling column of sections. Showing the tab, or
 * changing the category while it is visible, queues a load on the main queue; the load fetches the
 * groups from the manager and rebuilds all sections from them. A generation counter lets only the
 * newest request take effect. Each section gets a builder that lays out a row per setting with
 * dividers between, and the lookup methods at the end find those rows and dividers again among the
 * content's children.
 */
#include "Windows/Settings/SettingsTabView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/ScrollFocus.h"
#include "Components/SettingsSection.h"
#include "Managers/SettingsManager.h"
#include "Windows/Settings/SettingControlView.h"
#include "platform/Dispatch.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The hairline between two rows, indented on the leading side.
class RowDivider : public QWidget {
public:
    RowDivider() {
        setObjectName("settingsDivider");
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(
            QRect(SettingsTabView::kDividerIndent, 0, width() - SettingsTabView::kDividerIndent, 1),
            DesignSystem::Colors::separator().resolve(palette()));
    }
};

// The page behind the groups, in the window background.
class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
    }
};

} // namespace

SettingsTabView::SettingsTabView(qvncore::CategoryType categoryType, QWidget* parent)
    : QWidget(parent)
    , manager_(SettingsManager::shared())
    , categoryType_(categoryType) {
    setObjectName("settingsTab");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width, so rows adapt to the window and no horizontal scroll
    // bar is needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(scroll_);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    page_ = new Page;
    page_->setObjectName("settingsPage");
    column_ = new QVBoxLayout(page_);
    column_->setContentsMargins(kInset, kInset, kInset, kInset);
    column_->setSpacing(kGroupSpacing);
    // The stretch takes up the spare height and keeps the groups at the top; rebuild() relies on
    // it staying the last item.
    column_->addStretch(1);
    scroll_->setWidget(page_);
    layout->addWidget(scroll_);
}

SettingsTabView::~SettingsTabView() = default;

void SettingsTabView::setCategoryType(qvncore::CategoryType categoryType) {
    if (categoryType == categoryType_) {
        return;
    }
    categoryType_ = categoryType;
    // Raising the counter while hidden also drops a load that is still queued, so no sections are
    // built for a tab that nobody sees.
    if (isVisible()) {
        scheduleLoad();
    } else {
        // Shown again, it loads the new category.
        ++loadGeneration_;
    }
}

void SettingsTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // sections are still there then, so only a show by the application reloads.
    if (!event->spontaneous()) {
        scheduleLoad();
    }
}

void SettingsTabView::scheduleLoad() {
    // Every request takes a new number. If two come in a row and get 4 and 5, the first block
    // finds 5 in the view and returns, and only the second loads. The QPointer covers a tab
    // destroyed before its block runs.
    const int generation = ++loadGeneration_;
    platform::dispatch::MainQueue::async([view = QPointer<SettingsTabView>(this), generation] {
        // A newer load (another category) has taken this one's place.
        if (!view || view->loadGeneration_ != generation) {
            return;
        }
        view->groups_ = view->manager_.settingsGroups(view->categoryType_);
        view->rebuild();
    });
}

// Both rebuild() and sectionContent() filter through this, so they agree on which groups have
// rows: a group of buttons only counts as empty. The order of the settings is kept.
std::vector<std::shared_ptr<SettingData>>
SettingsTabView::regularSettings(const SettingsGroupData& group) {
    std::vector<std::shared_ptr<SettingData>> regular;
    for (const auto& setting : group.settings) {
        if (setting->editType != SettingData::EditType::button) {
            regular.push_back(setting);
        }
    }
    return regular;
}

void SettingsTabView::rebuild() {
    // Deleted at once rather than later, so the old rows and their connections are gone before new
    // rows for the same settings are made.
    for (SettingsSection* section : sections_) {
        column_->removeWidget(section);
        delete section;
    }
    sections_.clear();
    // Sections go in at 0, 1, 2 and so on, in front of the stretch.
    int position = 0;
    for (const auto& group : groups_) {
        const SettingsGroupData& data = *group;
        SettingsSection::ContentBuilder content;
        if (!regularSettings(data).empty()) {
            // The builder holds the group by reference, so it depends on groups_ keeping that
            // group for as long as the section may call it.
            content = [this, &data] {
                return sectionContent(data);
            };
        }
        auto* section = new SettingsSection(group, content, page_);
        section->setObjectName(QStringLiteral("settingsGroup-%1").arg(group->id));
        // A group without rows is its header alone.
        section->box()->setVisible(section->content() != nullptr);
        column_->insertWidget(position++, section);
        sections_.push_back(section);
    }
}

QWidget* SettingsTabView::sectionContent(const SettingsGroupData& group) {
    auto* content = new QWidget;
    content->setObjectName("sectionRows");
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto settings = regularSettings(group);
    for (size_t i = 0; i < settings.size(); ++i) {
        rows->addWidget(new SettingControlView(settings[i], group.groupType));
        // A divider follows each row but the last: three settings give three rows and two
        // dividers.
        if (i + 1 < settings.size()) {
            rows->addWidget(new RowDivider);
        }
    }
    return content;
}

std::vector<SettingsSection*> SettingsTabView::sections() const {
    return sections_;
}

// Looks at direct children only, which are in the order in which sectionContent() added them, so
// the result matches the rows from top to bottom. A section without content gives an empty list.
std::vector<SettingControlView*> SettingsTabView::rows(const SettingsSection& section) const {
    std::vector<SettingControlView*> found;
    if (section.content() == nullptr) {
        return found;
    }
    for (QObject* child : section.content()->children()) {
        if (auto* row = qobject_cast<SettingControlView*>(child)) {
            found.push_back(row);
        }
    }
    return found;
}

std::vector<QWidget*> SettingsTabView::dividers(const SettingsSection& section) const {
    std::vector<QWidget*> found;
    if (section.content() == nullptr) {
        return found;
    }
    for (QObject* child : section.content()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // RowDivider has no Q_OBJECT macro, so qobject_cast cannot pick it out; the object name
        // set in its constructor identifies it and must stay the same in both places.
        if (widget != nullptr && widget->objectName() == QLatin1String("settingsDivider")) {
            found.push_back(widget);
        }
    }
    return found;
}
