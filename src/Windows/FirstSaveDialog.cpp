/*
 * Builds a fixed-size panel that tells the user what a save covers and asks whether to go on. The
 * constructor lays out a badge, a heading, an explanation, an optional support link and two
 * buttons, top to bottom. The answer leaves through the two callbacks given at construction; the
 * panel neither hides nor closes itself, so that is left to whoever supplies them. The link opens
 * its address through the desktop and gives no answer. The background and border are painted here,
 * square or rounded according to the corner radius.
 */
#include "Windows/FirstSaveDialog.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kBlue(0, 122, 255);
const QColor kPurple(175, 82, 222);

// The globe on a soft blue-to-purple disc.
class GlobeBadge : public QWidget {
public:
    explicit GlobeBadge(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(88, 88);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        QColor shadowColor = kBlue;
        shadowColor.setAlphaF(0.2);
        shadow->setColor(shadowColor);
        shadow->setBlurRadius(28); // twice the radius: Qt's blur is a diameter
        shadow->setOffset(0, 6);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Copies are made because the shared colours are constant and opaque; the alpha keeps the
        // disc faint, so the full-strength glyph stands out on it.
        QColor top = kBlue;
        top.setAlphaF(0.2);
        QColor bottom = kPurple;
        bottom.setAlphaF(0.15);
        QLinearGradient disc(rect().topLeft(), rect().bottomRight());
        disc.setColorAt(0, top);
        disc.setColorAt(1, bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(rect());

        const QRectF symbol(rect().center().x() - 17 + 0.5, rect().center().y() - 17 + 0.5, 34, 34);
        // The gradient spans the glyph's own square, not the disc, so the glyph runs the whole way
        // from blue to purple.
        QLinearGradient fill(symbol.topLeft(), symbol.bottomRight());
        fill.setColorAt(0, kBlue);
        fill.setColorAt(1, kPurple);
        SymbolImage::paint(painter, symbol, QStringLiteral("globe"), QBrush(fill));
    }
};

// Resolves the colour once, against the new label's palette, and stores it there; the panel's
// background and border are instead resolved at each paint.
QLabel* label(const QString& text, const QFont& font, const SystemColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

// Either callback may be empty, and without an address the link is not created at all.
FirstSaveDialog::FirstSaveDialog(std::function<void()> onContinue, std::function<void()> onCancel,
                                 std::optional<QUrl> supportURL, QWidget* parent)
    : QWidget(parent)
    , onContinue_(std::move(onContinue))
    , onCancel_(std::move(onCancel))
    , supportURL_(std::move(supportURL)) {
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    // The sides stay at zero because the explanation brings its own 32-pixel margins, which makes
    // its lines wrap within kWidth - 64.
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(16);

    auto* badge = new GlobeBadge(this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addWidget(label(QStringLiteral("Browser windows are ready to save"),
                            DesignSystem::Typography::title1(), DesignSystem::Colors::primary(),
                            this));
    QLabel* text = label(QStringLiteral("Workspaces currently save and restore browser windows "
                                        "and tabs. Save/restore support for other application "
                                        "windows is expanding with each new release."),
                         DesignSystem::Typography::body(), DesignSystem::Colors::secondary(), this);
    text->setWordWrap(true);
    text->setContentsMargins(32, 0, 32, 0);
    column->addWidget(text);

    if (supportURL_) {
        supportLink_ =
            new QPushButton(QStringLiteral("View save/restore support by application"), this);
        supportLink_->setFlat(true);
        // A link, not a button of the dialog's answer: Return never opens it.
        supportLink_->setAutoDefault(false);
        supportLink_->setCursor(Qt::PointingHandCursor);
        supportLink_->setFont(DesignSystem::Typography::body());
        QPalette palette = supportLink_->palette();
        palette.setColor(QPalette::ButtonText, DesignSystem::Colors::accent().resolve(palette));
        supportLink_->setPalette(palette);
        supportLink_->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        conditionalHelp(supportLink_,
                        QStringLiteral("Open application save/restore support details."));
        // The handler holds its own copy of the address, so it does not read the member when
        // clicked.
        const QUrl url = *supportURL_;
        connect(supportLink_, &QPushButton::clicked, this,
                [url] { QDesktopServices::openUrl(url); });
        column->addWidget(supportLink_, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, which keeps the buttons at the bottom with or without the link.
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    // The shortcut clicks the button, so Escape runs the same handler as the mouse.
    cancelButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    continueButton_ = new QPushButton(QStringLiteral("Continue to Save"), this);
    // Qt gives a default button its Return key only inside a QDialog, so this takes effect when
    // one holds the panel.
    continueButton_->setDefault(true);
    continueButton_->setAutoDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(continueButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test here and in the handler below.
        if (onCancel_) {
            onCancel_();
        }
    });
    connect(continueButton_, &QPushButton::clicked, this, [this] {
        if (onContinue_) {
            onContinue_();
        }
    });
}

void FirstSaveDialog::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    // The radius is read only while painting, so a repaint is all a change needs.
    update();
}

QColor FirstSaveDialog::borderColor() const {
    QColor color = DesignSystem::Colors::primary().resolve(palette());
    color.setAlphaF(static_cast<float>(kBorderOpacity));
    return color;
}

void FirstSaveDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = DesignSystem::Colors::windowBackground().resolve(palette());
    // The hairline lies on the outermost pixels, inside the widget.
    const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Zero or a negative radius means square corners, and the fill covers the whole widget.
    if (cornerRadius_ <= 0) {
        painter.fillRect(rect(), background);
        painter.setPen(QPen(borderColor(), 1));
        painter.drawRect(edge);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(background);
    // One call fills and outlines, so both follow the same curve. With the half-pixel inset, the
    // 1-pixel line centred at 0.5 covers 0 to 1. The corners outside the curve are left unpainted.
    painter.drawRoundedRect(edge, cornerRadius_, cornerRadius_);
}
