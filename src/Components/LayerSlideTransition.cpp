#include "Components/LayerSlideTransition.h"

#include "Components/DesignSystem/ViewAnimation.h"
#include "platform/Dispatch.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const char* const kLayerSlideName = "LayerSlideTransition";
} // namespace

LayerSlideTransition::LayerSlideTransition(QWidget& layer, LayerSlideStage& stage)
    : ViewTransition(layer, kLayerSlideName)
    , stage_(&stage) {}

LayerSlideTransition* LayerSlideTransition::of(const QWidget& layer) {
    return find<LayerSlideTransition>(layer, kLayerSlideName);
}

int LayerSlideTransition::offset() const {
    const QWidget* layer = view();
    const QWidget* container = layer != nullptr ? layer->parentWidget() : nullptr;
    const int width = container != nullptr ? container->width() : 0;
    return static_cast<int>(std::lround(width * (1.0 - presence())));
}

double LayerSlideTransition::opacity() const {
    return std::clamp(presence(), 0.0, 1.0);
}

void LayerSlideTransition::apply() {
    if (stage_) {
        stage_->layerStepped();
    }
}

LayerSlideStage::LayerSlideStage(QWidget& container)
    : QWidget(&container)
    , container_(&container) {
    // It paints every pixel of its frames, so the layers under it are not painted for nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(container.rect());
    hide();
    container.installEventFilter(this);
}

bool LayerSlideStage::isSliding() const {
    for (const QObject* child : container_->children()) {
        const auto* layer = qobject_cast<const QWidget*>(child);
        const LayerSlideTransition* transition =
            layer != nullptr ? LayerSlideTransition::of(*layer) : nullptr;
        if (transition != nullptr && transition->isTransitioning()) {
            return true;
        }
    }
    return false;
}

std::vector<QWidget*> LayerSlideStage::drawnLayers() const {
    std::vector<QWidget*> layers;
    if (isHidden()) {
        return layers;
    }
    // Children are kept in stacking order, back to front.
    for (QObject* child : container_->children()) {
        auto* layer = qobject_cast<QWidget*>(child);
        if (layer == nullptr || layer == this || layer->isHidden()) {
            continue;
        }
        const LayerSlideTransition* transition = LayerSlideTransition::of(*layer);
        if (transition != nullptr && transition->opacity() > 0.0) {
            layers.push_back(layer);
        }
    }
    return layers;
}

void LayerSlideStage::layerStepped() {
    if (!isSliding()) {
        hide();
        pictures_.clear();
        return;
    }
    setGeometry(container_->rect());
    // Over every layer, also one raised after the slide began.
    raise();
    show();
    takePictures();
    update();
}

void LayerSlideStage::takePictures() {
    // Every frame shows the layers as they are then (a body fading in, a marker going); the
    // layers that step in one frame share its pictures.
    const double now = platform::dispatch::monotonicNow();
    const bool fresh = now - picturesTakenAt_ < ViewAnimation::kFrameInterval / 2;
    std::vector<Picture> pictures;
    for (QWidget* layer : drawnLayers()) {
        const QPixmap* taken = pictureOf(layer);
        pictures.push_back({layer, fresh && taken != nullptr ? *taken : layer->grab()});
    }
    pictures_ = std::move(pictures);
    if (!fresh) {
        picturesTakenAt_ = now;
    }
}

const QPixmap* LayerSlideStage::pictureOf(const QWidget* layer) const {
    for (const Picture& picture : pictures_) {
        if (picture.layer == layer) {
            return &picture.pixmap;
        }
    }
    return nullptr;
}

void LayerSlideStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    for (QWidget* layer : drawnLayers()) {
        const QPixmap* picture = pictureOf(layer);
        if (picture == nullptr) {
            continue;
        }
        const LayerSlideTransition* transition = LayerSlideTransition::of(*layer);
        painter.setOpacity(transition->opacity());
        painter.drawPixmap(layer->pos() + QPoint(transition->offset(), 0), *picture);
    }
}

bool LayerSlideStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) {
        setGeometry(container_->rect());
    }
    return QWidget::eventFilter(watched, event);
}
