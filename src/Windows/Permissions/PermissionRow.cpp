#include "Windows/Permissions/PermissionRow.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/ProminentButton.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Role = SystemColor::Role;

QLinearGradient gradient(const QRectF& area, const std::vector<QColor>& colors, double opacity) {
    QLinearGradient result(area.topLeft(), area.bottomRight());
    for (size_t i = 0; i < colors.size(); ++i) {
        QColor color = colors[i];
        color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
        result.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1), color);
    }
    return result;
}

// The rounded tile with the symbol, both in the row's gradient (the tile faint, the symbol full).
class IconTile : public QWidget {
public:
    IconTile(QString symbol, std::vector<SystemColor> colors)
        : symbol_(std::move(symbol))
        , colors_(std::move(colors)) {
        setObjectName("permissionIconTile");
        setFixedSize(PermissionRow::kIconTileEdge, PermissionRow::kIconTileEdge);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        std::vector<QColor> colors;
        for (const SystemColor& color : colors_) {
            colors.push_back(color.resolve(palette()));
        }
        const QRectF tile(rect());
        QPainterPath shape;
        shape.addRoundedRect(tile, 10, 10);
        painter.fillPath(shape, gradient(tile, colors, 0.15));
        const double edge = 18;
        const QRectF symbolRect(tile.center().x() - edge / 2, tile.center().y() - edge / 2, edge,
                                edge);
        SymbolImage::paint(painter, symbolRect, symbol_, QBrush(gradient(symbolRect, colors, 1)));
    }

private:
    QString symbol_;
    std::vector<SystemColor> colors_;
};

} // namespace

PermissionRow::PermissionRow(QString icon, std::vector<SystemColor> iconGradient, QString title,
                             QString description, bool status, std::function<void()> action,
                             QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , description_(std::move(description)) {
    setObjectName(title_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kSpacing);

    iconTile_ = new IconTile(std::move(icon), std::move(iconGradient));
    row->addWidget(iconTile_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    QFont titleFont = DesignSystem::Typography::body();
    titleFont.setWeight(QFont::Medium);
    texts->addWidget(new StyledLabel(title_, titleFont, DesignSystem::Colors::primary()));
    descriptionLabel_ = new StyledLabel(description_, DesignSystem::Typography::subheadline(),
                                        DesignSystem::Colors::secondary());
    descriptionLabel_->setWordWrap(true);
    texts->addWidget(descriptionLabel_);
    // The texts take the room between the icon and the state, so a long description wraps.
    row->addLayout(texts, 1);

    auto* statusGroup = new QHBoxLayout;
    statusGroup->setContentsMargins(0, 0, 0, 0);
    statusGroup->setSpacing(8);
    auto* indicator = new QHBoxLayout;
    indicator->setContentsMargins(0, 0, 0, 0);
    indicator->setSpacing(4);
    statusMark_ = new SymbolView(QString(), 13);
    statusLabel_ = new StyledLabel(QString(), DesignSystem::Typography::subheadline(),
                                   DesignSystem::Colors::primary());
    indicator->addWidget(statusMark_, 0, Qt::AlignVCenter);
    indicator->addWidget(statusLabel_, 0, Qt::AlignVCenter);
    statusGroup->addLayout(indicator);
    button_ = new ProminentButton(QStringLiteral("Open Help"));
    button_->setObjectName("permissionAction");
    connect(button_, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    statusGroup->addWidget(button_, 0, Qt::AlignVCenter);
    row->addLayout(statusGroup);

    status_ = !status;
    setStatus(status);
}

void PermissionRow::setStatus(bool granted) {
    if (granted == status_) {
        return;
    }
    status_ = granted;
    statusMark_->setSymbolName(statusSymbol());
    statusMark_->setBrush(
        QBrush(SystemColor(granted ? Role::systemGreen : Role::systemRed).resolve(palette())));
    statusLabel_->setText(statusText());
    button_->setVisible(!granted);
}

QString PermissionRow::statusText() const {
    return status_ ? QStringLiteral("Granted") : QStringLiteral("Required");
}

QString PermissionRow::statusSymbol() const {
    return status_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
}
