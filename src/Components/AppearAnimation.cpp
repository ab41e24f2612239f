#include "Components/AppearAnimation.h"

#include "Components/DesignSystem/ViewAnimation.h"
#include "platform/Dispatch.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace AppearAnimation {

namespace {

const char* const kName = "AppearAnimation";

// Owned by the view it animates, so the animation ends with the view.
class Entry : public QObject {
public:
    Entry(QWidget& view, double offset)
        : QObject(&view)
        , view_(&view)
        , offset_(offset) {
        setObjectName(kName);
        effect_ = new QGraphicsOpacityEffect(&view);
        effect_->setOpacity(0.0);
        view.setGraphicsEffect(effect_);
    }

    void start(const AnimationCurve& curve) {
        const QPoint laidOut = view_->pos();
        started_ = true;
        animation_.run(curve, [this, laidOut](double progress) {
            if (!view_) {
                return;
            }
            // A spring passes 1 on its way: opaque from then on, and the effect (which would
            // only cost every repaint) switched off.
            effect_->setOpacity(std::clamp(progress, 0.0, 1.0));
            effect_->setEnabled(progress < 1.0);
            view_->move(laidOut.x(),
                        laidOut.y() + static_cast<int>(std::lround(offset_ * (1.0 - progress))));
        });
    }

    bool done() const { return started_ && !animation_.isRunning(); }

private:
    QPointer<QWidget> view_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    double offset_;
    ViewAnimation animation_;
    bool started_ = false;
};

Entry* find(const QWidget& view) {
    // By name: Entry has no meta-object of its own to cast with.
    return static_cast<Entry*>(view.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
}

} // namespace

void run(QWidget& view, double delay, const AnimationCurve& curve, double offset) {
    // A new entry replaces one still running.
    delete find(view);
    auto* entry = new Entry(view, offset);
    QPointer<QObject> guard(entry);
    platform::dispatch::MainQueue::asyncAfter(delay, [guard, curve] {
        if (guard) {
            static_cast<Entry*>(guard.data())->start(curve);
        }
    });
}

bool isDone(const QWidget& view) {
    const Entry* entry = find(view);
    return entry == nullptr || entry->done();
}

} // namespace AppearAnimation
