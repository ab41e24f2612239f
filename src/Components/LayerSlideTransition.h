#pragma once

// Layers of one container (a screen and the page that opens over it) that enter by sliding in
// from the container's trailing edge as they fade in, and leave the same way. While any of them
// moves, one widget over the container, the stage, draws every shown layer from a picture of
// it, in stacking order, at its place and opacity of the moment; the layers themselves stay in
// their resting places under it. No layer is moved or drawn through an opacity effect of its
// own: on a composited X server a moving layer with such an effect left ghosts of itself.
//
// A layer at presence 0 is hidden, at 1 it rests in place and is shown as it is. The stage is
// transparent for the pointer, so a click during the slide reaches the layer in front (a
// leaving layer is made transparent for the pointer by its owner).

#include "Components/ViewTransition.h"

#include <QPixmap>
#include <QWidget>

#include <vector>

class LayerSlideStage;

class LayerSlideTransition : public ViewTransition {
public:
    // `layer` is a child of the stage's container. It starts present.
    LayerSlideTransition(QWidget& layer, LayerSlideStage& stage);

    // The transition of `layer`, if it has one.
    static LayerSlideTransition* of(const QWidget& layer);

    // Where the stage draws the layer now: its distance from its resting place towards the
    // trailing edge, and its opacity.
    int offset() const;
    double opacity() const;

protected:
    void apply() override;

private:
    QPointer<LayerSlideStage> stage_;
};

class LayerSlideStage : public QWidget {
public:
    // Covers `container` (following its size) while a layer slides; hidden otherwise.
    explicit LayerSlideStage(QWidget& container);

    // Whether a layer is on its way.
    bool isSliding() const;
    // The layers drawn now, back to front (none while nothing slides).
    std::vector<QWidget*> drawnLayers() const;

    // A layer's transition moved: the stage shows itself for the frame (or goes once all rest).
    void layerStepped();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Picture {
        QPointer<QWidget> layer;
        QPixmap pixmap;
    };
    // Pictures of the drawn layers as they are now; taken here, outside of painting (a widget
    // drawn into a picture while another is painted can come out wrong).
    void takePictures();
    const QPixmap* pictureOf(const QWidget* layer) const;

    QWidget* container_;
    std::vector<Picture> pictures_;
    // When the pictures were last taken, on the dispatch layer's clock.
    double picturesTakenAt_ = -1.0;
};
