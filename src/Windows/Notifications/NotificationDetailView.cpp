#include "Windows/Notifications/NotificationDetailView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/LongPlainTextView.h"
#include "Components/ScaleFadeTransition.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ViewModels/MessageDates.h"
#include "ViewModels/MessageDisplay.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/SymbolTextButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const SystemColor kOrange(SystemColor::Role::systemOrange);

class HeadingIcon : public QWidget {
public:
    explicit HeadingIcon(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(56, 56);
    }
    void set(const QString& symbol, const SystemColor& color) {
        symbol_ = symbol;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_.resolve(palette());
        fill.setAlphaF(fill.alphaF() * 0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(0, 0, 56, 56));
        SymbolImage::paint(painter, QRectF(16, 16, 24, 24), symbol_, color_.resolve(palette()));
    }

private:
    QString symbol_;
    SystemColor color_{SystemColor::Role::systemGray};
};

// A bar with a faint rule on its bottom edge.
class HeaderBar : public QWidget {
public:
    explicit HeaderBar(QWidget* parent)
        : QWidget(parent) {
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
        QColor rule = DesignSystem::Colors::separator().resolve(palette());
        rule.setAlphaF(rule.alphaF() * 0.15);
        painter.fillRect(QRect(0, height() - 1, width(), 1), rule);
    }
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

} // namespace

NotificationDetailView::NotificationDetailView(QString messageId, std::function<void()> onBack,
                                               std::function<void()> onTogglePin, QWidget* parent)
    : QWidget(parent)
    , messageId_(std::move(messageId))
    , onBack_(std::move(onBack))
    , onTogglePin_(std::move(onTogglePin))
    , viewModel_(NotificationsViewModel::shared()) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window,
                        DesignSystem::Colors::windowBackground().resolve(palette()));
    setPalette(background);

    stack_ = new QStackedLayout(this);

    foundPage_ = new QWidget(this);
    auto* page = new QVBoxLayout(foundPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new HeaderBar(foundPage_);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 12, 24, 12);
    headerLayout->setSpacing(12);
    backButton_ = new SymbolTextButton(QStringLiteral("chevron.left"), 13, QFont::DemiBold,
                                       QStringLiteral("Back"), DesignSystem::Typography::body(),
                                       DesignSystem::Colors::accent(),
                                       QStringLiteral("Back to list"), header);
    pinButton_ =
        new SymbolTextButton(QStringLiteral("pin.fill"), 13, QFont::DemiBold, QStringLiteral("Pin"),
                             DesignSystem::Typography::body(), DesignSystem::Colors::accent(),
                             QStringLiteral("Pin notification"), header);
    headerLayout->addWidget(backButton_);
    headerLayout->addStretch();
    headerLayout->addWidget(pinButton_);
    page->addWidget(header);
    connect(backButton_, &QPushButton::clicked, this, [this] {
        if (onBack_) {
            onBack_();
        }
    });
    connect(pinButton_, &QPushButton::clicked, this, [this] {
        if (onTogglePin_) {
            onTogglePin_();
        }
    });

    // A long body scrolls; the header stays.
    auto* scroll = new QScrollArea(foundPage_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(20);

    auto* heading = new QHBoxLayout();
    heading->setContentsMargins(24, 0, 24, 0);
    heading->setSpacing(16);
    icon_ = new HeadingIcon(content);
    heading->addWidget(icon_);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(8);
    typeLabel_ = new StyledLabel(QString(), systemFont(20, QFont::DemiBold),
                                 DesignSystem::Colors::primary(), content);
    titles->addWidget(typeLabel_);
    dateRow_ = new QWidget(content);
    auto* dateLayout = new QHBoxLayout(dateRow_);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->setSpacing(4);
    auto* clock = new SymbolView(QStringLiteral("clock"), 11, dateRow_);
    clock->setBrush(QBrush(DesignSystem::Colors::secondary().resolve(palette())));
    dateLabel_ =
        new StyledLabel(QString(), systemFont(12), DesignSystem::Colors::secondary(), dateRow_);
    dateLayout->addWidget(clock);
    dateLayout->addWidget(dateLabel_);
    dateLayout->addStretch();
    titles->addWidget(dateRow_);
    heading->addLayout(titles, 1);
    column->addLayout(heading);

    auto* rule = new QHBoxLayout();
    rule->setContentsMargins(24, 0, 24, 0);
    rule->addWidget(divider(content));
    column->addLayout(rule);

    bodyLayout_ = new QVBoxLayout();
    bodyLayout_->setContentsMargins(24, 0, 24, 0);
    column->addLayout(bodyLayout_);
    column->addStretch(1);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    stack_->addWidget(foundPage_);

    notFoundPage_ = new QWidget(this);
    auto* notFound = new QVBoxLayout(notFoundPage_);
    notFound->setContentsMargins(24, 12, 24, 12);
    // Never a dead end: the list is one click away also when the message is gone.
    notFoundBack_ = new SymbolTextButton(QStringLiteral("chevron.left"), 13, QFont::DemiBold,
                                         QStringLiteral("Back"), DesignSystem::Typography::body(),
                                         DesignSystem::Colors::accent(),
                                         QStringLiteral("Back to list"), notFoundPage_);
    connect(notFoundBack_, &QPushButton::clicked, this, [this] {
        if (onBack_) {
            onBack_();
        }
    });
    auto* backRow = new QHBoxLayout();
    backRow->addWidget(notFoundBack_);
    backRow->addStretch();
    notFound->addLayout(backRow);
    notFound->addStretch();
    auto* text = new StyledLabel(QStringLiteral("Message not found"), QFont(),
                                 DesignSystem::Colors::secondary(), notFoundPage_);
    text->setAlignment(Qt::AlignCenter);
    notFound->addWidget(text);
    notFound->addStretch();
    stack_->addWidget(notFoundPage_);

    connect(&viewModel_, &NotificationsViewModel::messagesChanged, this,
            &NotificationDetailView::refresh);
    refresh();
}

QPushButton* NotificationDetailView::backButton() const {
    return backButton_;
}

std::optional<qvncore::Message> NotificationDetailView::lookup() const {
    for (const auto& message : viewModel_.messages()) {
        if (MessageDisplay::idText(message) == messageId_) {
            return message;
        }
    }
    return std::nullopt;
}

void NotificationDetailView::setMessageId(QString messageId) {
    if (messageId == messageId_) {
        return;
    }
    messageId_ = std::move(messageId);
    // The new message's own body, never the first one's under the second's heading.
    htmlContent_.reset();
    showWebView_ = false;
    refresh();
    if (isVisible()) {
        appear();
    }
}

void NotificationDetailView::refresh() {
    const auto message = lookup();
    found_ = message.has_value();
    if (!message) {
        stack_->setCurrentWidget(notFoundPage_);
        return;
    }
    stack_->setCurrentWidget(foundPage_);
    const bool pinned = message->pinned;
    static_cast<SymbolTextButton*>(pinButton_)
        ->setContent(pinned ? QStringLiteral("pin.slash.fill") : QStringLiteral("pin.fill"),
                     pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                     pinned ? kOrange : DesignSystem::Colors::accent(),
                     pinned ? QStringLiteral("Unpin notification")
                            : QStringLiteral("Pin notification"));
    static_cast<HeadingIcon*>(icon_)->set(MessageDisplay::icon(*message),
                                          MessageDisplay::iconColor(*message));
    typeLabel_->setText(MessageDisplay::typeLabel(*message));
    const auto date = MessageDisplay::date(*message);
    dateRow_->setVisible(date.has_value());
    dateLabel_->setText(date ? MessageDates::formattedFullDate(*date) : QString());
    rebuildBody(*message);
    if (isVisible() && !htmlContent_) {
        appear();
    }
}

void NotificationDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (found_) {
        appear();
    }
}

void NotificationDetailView::appear() {
    if (htmlContent_) {
        return;
    }
    const auto message = lookup();
    if (!message) {
        return;
    }
    htmlContent_ =
        QString::fromUtf8(message->body.data(), static_cast<qsizetype>(message->body.size()));
    showWebView_ = true;
    rebuildBody(*message);
}

void NotificationDetailView::rebuildBody(const qvncore::Message& message) {
    const bool wantsRenderer = showWebView_ && htmlContent_.has_value();
    const bool sameBody =
        bodyView_ != nullptr && bodyId_ == messageId_ && (htmlView_ != nullptr) == wantsRenderer;
    if (sameBody) {
        return;
    }
    // Once the page is on screen a new body fades in where the old one fades out.
    const bool fade = isVisible() && bodyView_ != nullptr;
    const auto& curve = DesignSystem::Animation::standard();
    if (bodyView_ != nullptr) {
        bodyLayout_->removeWidget(bodyView_);
        const QPointer<QWidget> old = bodyView_;
        bodyView_ = nullptr;
        htmlView_ = nullptr;
        // A body that has not begun to show (replaced in the turn it came) just goes.
        if (fade && ScaleFadeTransition::presenceOf(*old) > 0.0) {
            // Out of the layout, it stays where it stood until it has faded.
            old->setAttribute(Qt::WA_TransparentForMouseEvents);
            leavingBody_ = old;
            ScaleFadeTransition* transition = ScaleFadeTransition::of(*old);
            if (transition == nullptr) {
                transition = new ScaleFadeTransition(*old, 1.0);
            }
            transition->leave(curve, [old] {
                if (old) {
                    old->deleteLater();
                }
            });
        } else {
            // Out of sight at once: the deletion waits for the event loop.
            old->hide();
            old->deleteLater();
        }
    }
    bodyId_ = messageId_;
    if (wantsRenderer) {
        htmlView_ = new HTMLTextView(*htmlContent_, this);
        bodyView_ = htmlView_;
    } else {
        // The whole body as plain text: laid out once, however long.
        bodyView_ = new LongPlainTextView(MessageDisplay::plainTextPreview(message),
                                          DesignSystem::Typography::body(),
                                          DesignSystem::Colors::secondary(), this);
    }
    bodyLayout_->addWidget(bodyView_);
    if (fade) {
        auto* transition = new ScaleFadeTransition(*bodyView_, 1.0);
        transition->setPresence(0.0);
        transition->enter(curve);
    } else {
        bodyView_->show();
    }
}
