/*
 * Lays out one settings group in the constructor; after that, just the switch, the box's enabled
 * state and the fade change. The static functions turn the group's type into the symbol, colour
 * and tooltip that the constructor uses. The shared group data holds the on/off state: a click on
 * the switch writes to it, its change signal runs groupSwitched(), and that method brings the
 * widgets in line with what the group then says. A change made elsewhere joins the same path at
 * the signal.
 */
#include "Components/SettingsSection.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/StyledLabel.h"
#include "Components/ToggleSwitch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

using qvncore::SettingsGroupType;
using Role = SystemColor::Role;

// The square tile with the group's symbol, both in gradients of the group's colour.
class SectionIconTile : public QWidget {
public:
    SectionIconTile(QString symbol, SystemColor color)
        : symbol_(std::move(symbol))
        , color_(std::move(color)) {
        setFixedSize(28, 28);
        setObjectName("sectionIconTile");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(rect());
        // Resolved on each paint rather than stored, so the tile takes its colour from the palette
        // in force at that moment.
        const QColor base = color_.resolve(palette());
        // Scales the colour's own alpha instead of replacing it: an opaque base faded by 0.15 gets
        // alpha 0.15, a half-transparent one 0.075.
        auto faded = [&base](double opacity) {
            QColor color = base;
            color.setAlphaF(static_cast<float>(base.alphaF() * opacity));
            return color;
        };
        QLinearGradient fill(tile.topLeft(), tile.bottomRight());
        fill.setColorAt(0, faded(0.15));
        fill.setColorAt(1, faded(0.1));
        QPainterPath shape;
        shape.addRoundedRect(tile, 6, 6);
        painter.fillPath(shape, fill);

        const double edge = 14;
        // Centres the symbol: in the 28-pixel tile its 14-pixel square runs from 7 to 21 both
        // ways.
        const QRectF symbolRect(tile.center().x() - edge / 2, tile.center().y() - edge / 2, edge,
                                edge);
        // The gradient spans the symbol's square, not the tile, so the full change from the base
        // colour to 0.8 of its alpha falls within the symbol.
        QLinearGradient ink(symbolRect.topLeft(), symbolRect.bottomRight());
        ink.setColorAt(0, base);
        ink.setColorAt(1, faded(0.8));
        SymbolImage::paint(painter, symbolRect, symbol_, QBrush(ink));
    }

private:
    QString symbol_;
    SystemColor color_;
};

// The rounded box behind the rows.
class SectionBox : public QWidget {
public:
    SectionBox() { setObjectName("sectionBox"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the middle of the 1-pixel outline on pixel centres, so the
        // straight edges cover whole pixels and are not cut off by the widget's border.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, SystemColor(Role::controlBackground).resolve(palette()));
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.06f), 1));
        painter.drawPath(shape);
    }
};

} // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a new group type here; the same holds for the two functions below.
QString SettingsSection::sectionIcon(SettingsGroupType type) {
    switch (type) {
    case SettingsGroupType::workspaceSounds:
        return "speaker.wave.2.fill";
    case SettingsGroupType::explorerSounds:
        return "speaker.wave.3.fill";
    case SettingsGroupType::systemAppearance:
        return "rectangle.on.rectangle.angled";
    case SettingsGroupType::workspaceAudioVisual:
        return "square.stack.3d.up.fill";
    case SettingsGroupType::desktopIcons:
        return "square.grid.2x2.fill";
    case SettingsGroupType::tooltips:
        return "info.bubble.fill";
    case SettingsGroupType::startup:
        return "power.circle.fill";
    case SettingsGroupType::hotkeys:
        return "command.circle.fill";
    case SettingsGroupType::explorerFocus:
        return "scope";
    case SettingsGroupType::voiceCommands:
        return "hand.raised.fill";
    case SettingsGroupType::about:
        return "person.circle.fill";
    case SettingsGroupType::focalRegion:
        return "sun.max.fill";
    }
    // Reached just for a value that matches no case; the header then still gets a symbol.
    return "gearshape.fill";
}

// The colour does not identify a group: workspaceAudioVisual and focalRegion both give yellow.
SystemColor SettingsSection::sectionColor(SettingsGroupType type) {
    switch (type) {
    case SettingsGroupType::workspaceSounds:
        return SystemColor(Role::systemPink);
    case SettingsGroupType::explorerSounds:
        return SystemColor(Role::systemPurple);
    case SettingsGroupType::systemAppearance:
        return SystemColor(Role::systemBlue);
    case SettingsGroupType::workspaceAudioVisual:
        return SystemColor(Role::systemYellow);
    case SettingsGroupType::desktopIcons:
        return SystemColor(Role::systemCyan);
    case SettingsGroupType::tooltips:
        return SystemColor(Role::systemOrange);
    case SettingsGroupType::startup:
        return SystemColor(Role::systemGreen);
    case SettingsGroupType::hotkeys:
        return SystemColor(Role::systemIndigo);
    case SettingsGroupType::explorerFocus:
        return SystemColor(Role::systemTeal);
    case SettingsGroupType::voiceCommands:
        return SystemColor(Role::systemMint);
    case SettingsGroupType::about:
        return SystemColor(Role::systemBrown);
    case SettingsGroupType::focalRegion:
        return SystemColor(Role::systemYellow);
    }
    return SystemColor(Role::systemGray);
}

QString SettingsSection::sectionTooltipText(SettingsGroupType type) {
    switch (type) {
    case SettingsGroupType::workspaceSounds:
        return "Controls sound feedback for panels and windows. Enable or disable workspace "
               "sounds.";
    case SettingsGroupType::explorerSounds:
        return "Controls sound feedback for Explorer controls. Enable or disable Explorer sounds.";
    case SettingsGroupType::systemAppearance:
        return "Shows the system appearance mode. Shows available desktop space after system "
               "scaling. Controls light or dark appearance for apps. Set apps to light or dark "
               "mode.";
    case SettingsGroupType::workspaceAudioVisual:
        return "Controls audio and visual workspace settings. Adjust workspace audio and visual "
               "settings.";
    case SettingsGroupType::desktopIcons:
        return "Controls whether desktop icons are visible. Show or hide icons across "
               "workspaces.";
    case SettingsGroupType::tooltips:
        return "Controls whether interface tooltips appear. Enable or disable tooltips.";
    case SettingsGroupType::startup:
        return "Controls whether the startup screen appears at login. Controls whether the "
               "startup animation plays. Disable to continue directly to the desktop. Disable "
               "to skip the animation.";
    case SettingsGroupType::hotkeys:
        return "Controls keyboard shortcuts used by Quorvane. Disable if shortcuts conflict with "
               "other apps.";
    case SettingsGroupType::explorerFocus:
        return "Controls whether the desktop blurs when Explorer appears. Enable to defocus the "
               "workspace while Explorer is open.";
    case SettingsGroupType::voiceCommands:
        return "Controls audio levels for focal and contextual regions.";
    case SettingsGroupType::about:
        // The sentences are joined with single spaces into one running text, the same form as the
        // other cases return.
        return QStringList{
            "Shows whether a new version is available.",
            "Provides product walkthroughs and tutorials.",
            "Open release details to update.",
            "Watch step-by-step video tutorials on the Quorvane YouTube channel.",
        }
            .join(' ');
    case SettingsGroupType::focalRegion:
        return "Anchors primary content within a user-defined panel arrangement. Holds "
               "supporting content surrounding the panel arrangement. Controls brightness of the "
               "desktop surrounding the focal region. Controls desktop lighting while leaving the "
               "focal region unchanged. Arrange panels to define the focal region, then snap "
               "primary windows into panels. Pop secondary windows, tabs, or content out of "
               "panels to keep supporting material visible and accessible. Drag to adjust "
               "brightness. Toggle desktop lighting on or off.";
    }
    // A type without a case gives a null string, which the constructor hands on to
    // conditionalHelp() as it is.
    return {};
}

SettingsSection::SettingsSection(std::shared_ptr<SettingsGroupData> group, ContentBuilder content,
                                 QWidget* parent)
    : QWidget(parent)
    , group_(std::move(group)) {
    // The group must not be null, as it is dereferenced from here on. It is read through group_
    // because the parameter has been moved from and is empty by now.
    const SettingsGroupType type = group_->groupType;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Created without a parent; adding it to the column's layout below makes it a child of the
    // section, which then owns it. The box is handled the same way.
    header_ = new QWidget;
    header_->setObjectName("sectionHeader");
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    iconTile_ = new SectionIconTile(sectionIcon(type), sectionColor(type));
    headerRow->addWidget(iconTile_, 0, Qt::AlignVCenter);

    auto* titleBlock = new QWidget;
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(4);
    // Label and description are read once; the labels are not kept in members, so nothing in this
    // class updates their text later.
    titleColumn->addWidget(new StyledLabel(group_->label, DesignSystem::Typography::title3(),
                                           DesignSystem::Colors::primary()));
    if (group_->description) {
        titleColumn->addWidget(new StyledLabel(*group_->description,
                                               DesignSystem::Typography::subheadline(),
                                               DesignSystem::Colors::secondary()));
    }
    headerRow->addWidget(titleBlock, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the title beside the icon and pushes a switch
    // to the right edge.
    headerRow->addStretch(1);

    // For a group that cannot be toggled switch_ stays null, and groupSwitched() checks for that.
    if (group_->isTogglable()) {
        switch_ = new ToggleSwitch;
        // Set before the connection below is made, so showing the initial state does not write it
        // back to the group.
        switch_->setChecked(group_->isToggledOn());
        switch_->setAccessibleName(group_->label);
        headerRow->addWidget(switch_, 0, Qt::AlignVCenter);
        // The handler changes the group alone. Box and fade follow through isToggledOnChanged, so
        // a click and a change from elsewhere are handled by the same code.
        connect(switch_, &ToggleSwitch::toggled, this,
                [this](bool on) { group_->setIsToggledOn(on); });
    }
    // Attached to the header rather than the whole section, so the help text belongs to the title
    // line and not to the rows.
    conditionalHelp(header_, sectionTooltipText(type));
    column->addWidget(header_);

    box_ = new SectionBox;
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    // The rows sit on their own layer inside the box: a switched-off group fades its rows, while
    // the box's fill and outline, drawn around them, keep their full strength.
    boxContent_ = new QWidget;
    boxContent_->setObjectName("sectionBoxContent");
    boxLayout->addWidget(boxContent_);
    auto* boxColumn = new QVBoxLayout(boxContent_);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    // The headings go into boxContent_ ahead of the rows, so they fade and are disabled together
    // with them.
    if (type == SettingsGroupType::voiceCommands) {
        columnHeadings_ = new QWidget;
        auto* headings = new QHBoxLayout(columnHeadings_);
        headings->setContentsMargins(16, 10, 16, 4);
        headings->setSpacing(16);
        const QFont font = systemFont(11, QFont::DemiBold);
        // The stretch factor of 1 gives this heading the spare width, which leaves the second one
        // against the right margin.
        headings->addWidget(
            new StyledLabel(tr("Function"), font, DesignSystem::Colors::secondary()), 1,
            Qt::AlignLeft);
        headings->addWidget(new StyledLabel(tr("Command"), font, DesignSystem::Colors::secondary()),
                            0, Qt::AlignRight);
        boxColumn->addWidget(columnHeadings_);
    }
    // Calling an empty std::function would throw, hence the test. The builder runs once, while the
    // section is still being constructed, and may also return null; the box then holds no rows.
    content_ = content ? content() : nullptr;
    if (content_) {
        // Adding the widget to the layout reparents it, which is how the section comes to own what
        // the builder made.
        boxColumn->addWidget(content_);
    }
    column->addWidget(box_);

    // The group is shared and can outlive the section. With `this` as the context object, the
    // connection ends when the section is destroyed, so the lambda is not called on a dead object.
    connect(group_.get(), &SettingsGroupData::isToggledOnChanged, this,
            [this](bool) { groupSwitched(); });
    // The signal reports later changes alone; this call applies the state the group starts with,
    // such as a group that is already off.
    groupSwitched();
}

SettingsSection::~SettingsSection() = default;

// Brings switch, box and fade in line with the group. It reads the state afresh instead of taking
// the signal's argument, and each step copes with being already done, so repeated calls do no
// harm.
void SettingsSection::groupSwitched() {
    // A group that cannot be toggled counts as on here, whatever isToggledOn() returns, so its
    // rows are not locked without a switch to unlock them.
    const bool switchedOff = group_->isTogglable() && !group_->isToggledOn();
    // After a click the switch already agrees with the group and this is skipped. After a change
    // from elsewhere it differs, and its signals are blocked while it is corrected so that toggled
    // does not write to the group again.
    if (switch_ && switch_->isChecked() != group_->isToggledOn()) {
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(group_->isToggledOn());
    }
    // Disabling the box disables its descendants too. The header is a sibling of the box, so the
    // switch can still turn the group back on.
    box_->setEnabled(!switchedOff);
    // The effect exists just while the group is off, so rows of a group that is on are painted
    // directly, without the effect's offscreen step. The test on boxFade_ keeps a second call from
    // replacing it.
    if (switchedOff && !boxFade_) {
        boxFade_ = new QGraphicsOpacityEffect(boxContent_);
        boxFade_->setOpacity(kSwitchedOffOpacity);
        // The widget takes ownership of the effect; boxFade_ merely observes it.
        boxContent_->setGraphicsEffect(boxFade_);
    } else if (!switchedOff && boxFade_) {
        // Removing the effect also deletes it, so boxFade_ has to be cleared right after, or
        // boxOpacity() would read a deleted object.
        boxContent_->setGraphicsEffect(nullptr);
        boxFade_ = nullptr;
    }
}

double SettingsSection::boxOpacity() const {
    // The effect's presence stands for the faded state: 0.5 while it is installed, 1.0 otherwise.
    return boxFade_ ? boxFade_->opacity() : 1.0;
}
