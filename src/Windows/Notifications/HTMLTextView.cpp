/*
 * Shows the HTML as plain text at first, then replaces that placeholder with one widget per parsed
 * element. The first parse waits until the view is shown and runs as a block on the main queue;
 * applyContent() then swaps the widgets and emits contentChanged(). Each request raises a
 * generation counter, which turns blocks queued earlier into no-ops.
 */
#include "Windows/Notifications/HTMLTextView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/LongPlainTextView.h"
#include "ViewModels/MessageDisplay.h"
#include "Windows/Notifications/MessageImageView.h"
#include "Windows/Notifications/MessageTextBrowser.h"
#include "platform/Dispatch.h"

#include <QVBoxLayout>

HTMLTextView::HTMLTextView(QString htmlString, QWidget* parent)
    : QWidget(parent)
    , htmlString_(std::move(htmlString)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    placeholder_ = new LongPlainTextView(*MessageDisplay::fastStripHTML(htmlString_),
                                         DesignSystem::Typography::body(),
                                         DesignSystem::Colors::secondary(), this);
    layout_->addWidget(placeholder_);
}

HTMLTextView::~HTMLTextView() = default;

void HTMLTextView::setHtmlString(QString htmlString) {
    if (htmlString == htmlString_) {
        return;
    }
    htmlString_ = std::move(htmlString);
    // The placeholder exists only until the first content is applied, so it may be touched only
    // while there is none. Content already on display stays up until a new parse replaces it.
    if (!content_) {
        placeholder_->setText(*MessageDisplay::fastStripHTML(htmlString_));
    }
    if (isVisible() || parseScheduled_) {
        scheduleParse();
    }
}

void HTMLTextView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come each time the view is shown, not just the first, so a parse that is done or
    // queued is not repeated.
    if (!content_ && !parseScheduled_) {
        scheduleParse();
    }
}

void HTMLTextView::scheduleParse() {
    parseScheduled_ = true;
    // Two requests in one turn queue two blocks, say 4 and 5. The counter then stands at 5, so
    // block 4 returns and only block 5 parses.
    const quint64 generation = ++parseGeneration_;
    const std::weak_ptr<int> alive = lifetime_;
    // The parse reads the HTML on the main thread, after this turn (the placeholder shows
    // until then).
    platform::dispatch::MainQueue::async([this, alive, generation] {
        // The order matters: the generation is a member, so it may be read only once the view is
        // known to exist.
        if (alive.expired() || generation != parseGeneration_) {
            return;
        }
        // Cleared only by the current block; an outdated one leaves it set because a newer block
        // is still waiting.
        parseScheduled_ = false;
        applyContent(HTMLContent::parse(htmlString_));
    });
}

QList<QWidget*> HTMLTextView::elementViews() const {
    return views_;
}

void HTMLTextView::applyContent(HTMLContent content) {
    for (QWidget* view : views_) {
        layout_->removeWidget(view);
        view->deleteLater();
    }
    views_.clear();
    if (placeholder_ != nullptr) {
        layout_->removeWidget(placeholder_);
        // Out of sight at once: the deletion waits for the event loop.
        placeholder_->hide();
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
    for (const auto& element : content.elements) {
        QWidget* view = element.kind == HTMLElement::Kind::text
                            ? static_cast<QWidget*>(new MessageTextBrowser(element.text, this))
                            : static_cast<QWidget*>(new MessageImageView(element.image, this));
        layout_->addWidget(view);
        views_.push_back(view);
    }
    // Moved only after the loop above has read the elements.
    content_ = std::move(content);
    // Emitted last, so that receivers find the new widgets and content in place.
    emit contentChanged();
}
