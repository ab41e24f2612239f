/*
 * Lays out and paints a static card: an icon tile on the left, a title over a wrapped explanation
 * on the right, all on a rounded, bordered background. The constructor builds the row once and
 * leaves the arranging to the layouts, while the card and the tile each paint themselves. Both
 * resolve their system colours against the widget's palette inside paintEvent(), so a repaint uses
 * the palette in force at that moment.
 */
#include "Windows/InfoCardView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/StyledLabel.h"
#include "Windows/DialogParts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const SystemColor kBlue(SystemColor::Role::systemBlue);
const SystemColor kPurple(SystemColor::Role::systemPurple);

// A 60-point tile washed from blue to purple with the info symbol in the same gradient.
class InfoTile : public QWidget {
public:
    explicit InfoTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(60, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor blue = kBlue.resolve(palette());
        QColor purple = kPurple.resolve(palette());
        DialogParts::paintDiagonalWash(painter, rect(), 12, blue, 0.2F, purple, 0.1F);
        // Centred in the 60-point tile: (60 - 28) / 2 = 16 on both axes. A new tile or symbol size
        // needs new offsets here.
        const QRectF symbol(16, 16, 28, 28);
        // The gradient spans the symbol's square, not the tile's, so the symbol runs through the
        // full range from blue to purple.
        QLinearGradient fill(symbol.topLeft(), symbol.bottomRight());
        fill.setColorAt(0, blue);
        fill.setColorAt(1, purple);
        SymbolImage::paint(painter, symbol, "info.circle.fill", QBrush(fill));
    }
};

} // namespace

InfoCardView::InfoCardView(QWidget* parent)
    : QWidget(parent) {
    setObjectName("InfoCardView");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    row->addWidget(new InfoTile(this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(new StyledLabel("How it works", DesignSystem::Typography::title3(),
                                     DesignSystem::Colors::primary(), this));
    auto* body =
        new StyledLabel("Each workspace can save and restore browser tabs. Install the "
                        "adapter for your browser to enable this feature.",
                        DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), this);
    body->setWordWrap(true);
    texts->addWidget(body);
    // The stretch of 1 hands the texts the width that the fixed-size tile leaves over.
    row->addLayout(texts, 1);
}

void InfoCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(SystemColor(SystemColor::Role::controlBackground).resolve(palette()));
    painter.setPen(
        QPen(DesignSystem::Colors::separator().withAlphaComponent(0.3).resolve(palette()), 1));
    // A 1-point pen reaches half a point to each side of its path; the 0.5 inset keeps the stroke
    // inside the widget, where it isn't clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
