#include "Windows/Permissions/PermissionsTabView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/ScrollFocus.h"
#include "Components/StyledLabel.h"
#include "Managers/PermissionManager.h"
#include "Windows/Permissions/PermissionRow.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

using Role = SystemColor::Role;

// The rounded card that holds the rows.
class Card : public QWidget {
public:
    Card() { setObjectName("permissionsCard"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
        painter.fillPath(shape, DesignSystem::Colors::controlBackground().resolve(palette()));
        QColor outline = DesignSystem::Colors::separator().resolve(palette());
        outline.setAlphaF(outline.alphaF() * 0.3F);
        painter.setPen(QPen(outline, 0.5));
        painter.drawPath(shape);
    }
};

class RowDivider : public QWidget {
public:
    RowDivider() {
        setObjectName("permissionsDivider");
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(PermissionsTabView::kDividerIndent, 0,
                               width() - PermissionsTabView::kDividerIndent, 1),
                         DesignSystem::Colors::separator().resolve(palette()));
    }
};

class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
    }
};

} // namespace

QString PermissionsTabView::introText() {
    return QStringLiteral("Quorvane needs these permissions to manage your workspaces.");
}

QString PermissionsTabView::noteText() {
    return QStringLiteral(
        "On an X11 desktop neither needs a grant: both are available to every program, and "
        "both rows read \u201cGranted\u201d. \u201cRequired\u201d means that the desktop "
        "Quorvane runs on does not let it follow or capture other programs' windows; the "
        "button beside it opens a help page on what that desktop needs.");
}

PermissionsTabView::PermissionsTabView(PermissionManager& manager, QWidget* parent)
    : QWidget(parent)
    , manager_(manager) {
    setObjectName("permissionsTab");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(scroll);
    layout->addWidget(scroll);

    auto* page = new Page;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);
    intro_ = new StyledLabel(introText(), DesignSystem::Typography::body(),
                             DesignSystem::Colors::secondary());
    intro_->setWordWrap(true);
    column->addWidget(intro_);

    auto* card = new Card;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    accessibilityRow_ = new PermissionRow(
        QStringLiteral("hand.tap.fill"),
        {SystemColor(Role::systemBlue), SystemColor(Role::systemCyan)},
        QStringLiteral("Accessibility"),
        QStringLiteral("Return to previous desktop states by mouse, keyboard, or voice"),
        manager_.accessibilityGranted(), [this] { manager_.openAccessibilitySettings(); });
    screenRecordingRow_ = new PermissionRow(
        QStringLiteral("camera.fill"),
        {SystemColor(Role::systemPurple), SystemColor(Role::systemPink)},
        QStringLiteral("Screen Recording"),
        QStringLiteral("Take window snapshots as thumbnail shortcuts, take desktop snapshots for "
                       "previewing last saved workspace state"),
        manager_.screenRecordingGranted(), [this] { manager_.openScreenCaptureSettings(); });
    rows->addWidget(accessibilityRow_);
    rows->addWidget(new RowDivider);
    rows->addWidget(screenRecordingRow_);
    column->addWidget(card);

    note_ = new StyledLabel(noteText(), DesignSystem::Typography::subheadline(),
                            DesignSystem::Colors::secondary());
    note_->setObjectName("permissionsNote");
    note_->setWordWrap(true);
    column->addWidget(note_);
    column->addStretch(1);
    scroll->setWidget(page);

    connect(&manager_, &PermissionManager::accessibilityGrantedChanged, accessibilityRow_,
            &PermissionRow::setStatus);
    connect(&manager_, &PermissionManager::screenRecordingGrantedChanged, screenRecordingRow_,
            &PermissionRow::setStatus);
}

void PermissionsTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        manager_.refresh();
    }
}
