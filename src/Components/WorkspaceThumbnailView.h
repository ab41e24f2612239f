#pragma once

// The screenshot of a workspace as a rounded thumbnail of a fixed aspect ratio. The bytes are an
// encoded image; they are decoded once, at once, when the view is made. When the bytes or the
// reload trigger change later, the view blanks to an outline, decodes off the main thread and
// shows the result on the main thread; a result that a newer change has overtaken is dropped.
// Bytes that hold no image show the placeholder. A screenshot given as such (setScreenshot) is
// also encoded off the main thread when it was grabbed rather than read.
//
// What is painted is a rounded picture of the box's size, made once per image, box and pixel
// ratio and then copied on every paint. A load off the main thread makes it there too, for the
// box the view was last laid out in, and a new box has its picture made there as well; the main
// thread draws it itself only when a paint comes before the picture, so a card that scrolls into
// view costs a copy, not a scaling of the whole screenshot.
//
// A view told not to keep the decoded image (setKeepsDecodedImage(false), as the cards of a long
// grid are) lets it go once its picture is made and keeps the picture and the encoded bytes
// alone; a later box decodes the bytes again off the main thread, and until that picture comes
// the old one is drawn stretched into the new box.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace qvncore {
class Screenshot;
}

class WorkspaceThumbnailView : public QWidget {
    Q_OBJECT
public:
    enum class Content {
        image,
        placeholder,
        // A load is running.
        loadingOutline,
    };

    WorkspaceThumbnailView(QByteArray thumbnailData, std::optional<QUuid> reloadTrigger,
                           double aspectRatio, double cornerRadius, QWidget* parent = nullptr);
    // The workspace screens and start-up cards pass 16/9 and 10.
    WorkspaceThumbnailView(const qvncore::Screenshot& screenshot, double aspectRatio,
                           double cornerRadius, std::optional<QUuid> reloadTrigger = std::nullopt,
                           QWidget* parent = nullptr);

    // A copy of the screenshot's encoded bytes; empty when it holds none.
    static QByteArray bytesOf(const qvncore::Screenshot& screenshot);

    const QByteArray& thumbnailData() const { return thumbnailData_; }
    // Decodes again when the bytes differ from the current ones.
    void setThumbnailData(QByteArray data);

    // Takes the screenshot's bytes and the trigger, and loads once: the bytes are made (a
    // grabbed image encoded) and decoded off the main thread.
    void setScreenshot(qvncore::Screenshot screenshot, std::optional<QUuid> reloadTrigger);
    // Takes the trigger of a capture that is the one shown (the desktop had not changed):
    // nothing is loaded again.
    void keepScreenshot(std::optional<QUuid> reloadTrigger) { reloadTrigger_ = reloadTrigger; }

    std::optional<QUuid> reloadTrigger() const { return reloadTrigger_; }
    // Decodes the same bytes again when the trigger differs from the current one.
    void setReloadTrigger(std::optional<QUuid> trigger);

    double aspectRatio() const { return aspectRatio_; }
    double cornerRadius() const { return cornerRadius_; }

    // The decoded image while the view holds it: a view that does not keep it has none once
    // its picture is made, though it shows the image.
    const std::optional<QImage>& thumbnailImage() const { return thumbnailImage_; }
    // Whether the decoded image stays beside the picture made of it (the default).
    void setKeepsDecodedImage(bool keeps);
    bool keepsDecodedImage() const { return keepsDecodedImage_; }
    // Whether the picture for what the view shows, at its box and pixel ratio, is made.
    bool hasPicture() const;
    bool hasAttemptedLoad() const { return hasAttemptedLoad_; }
    Content content() const;

    // Where the thumbnail is drawn: the largest box of the aspect ratio that fits the view.
    QRectF thumbnailBox() const;

    static std::optional<QImage> decode(const QByteArray& data);

    // The image drawn into `box` (in view coordinates) through the rounded clip, as a picture of
    // the pixels of box.toAlignedRect() at `ratio`: exactly what painting the image straight into
    // the view would give there. Touches nothing shared, so it runs on any thread.
    static QImage roundedPicture(const QImage& image, const QRectF& box, double cornerRadius,
                                 qreal ratio);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // After every change of what the view shows.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The rounded, scaled picture, reused while the content, the image, the box and the pixel
    // ratio stay: scaling the full image through a rounded clip on every paint made each repaint
    // (a scroll, a hover, a search) pay for every thumbnail in view.
    struct Picture {
        QImage pixels;
        Content content = Content::loadingOutline;
        QRectF box;
        qreal ratio = 0;
        // The load whose result it shows: each new image comes with a new load.
        uint64_t load = 0;
    };
    // Where the view was last laid out, for a load running off the main thread.
    struct Layout;
    using SharedLayout = std::shared_ptr<Layout>;
    struct Loaded {
        QByteArray data;
        std::optional<QImage> image;
        Picture picture;
    };

    void loadThumbnail();
    void startLoad();
    void publish(uint64_t load, Loaded loaded);
    static Loaded decodeFor(QByteArray data, const SharedLayout& layout, double cornerRadius);
    static QCoro::Task<void> decodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                              QByteArray data, uint64_t load);
    static QCoro::Task<void> encodeDecodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                                    qvncore::Screenshot screenshot, uint64_t load);
    // Has the picture for the current image and box made off the main thread, unless it is
    // there or on its way.
    void preparePicture();
    // Made of `image`, or of `data` decoded anew when the image has been let go.
    static QCoro::Task<void> makePicture(QPointer<WorkspaceThumbnailView> view, QImage image,
                                         QByteArray data, QRectF box, qreal ratio,
                                         double cornerRadius, uint64_t load);
    void acceptPicture(uint64_t load, Picture picture);
    bool fits(const Picture& picture, const QRectF& box, qreal ratio) const;
    // Lets the decoded image go once the picture for the current box is made, unless kept.
    void dropImageOncePictured();
    void paintContent(QPainter& painter, const QRectF& box) const;

    Picture picture_;
    SharedLayout layout_;
    // The picture being made off the main thread, if any.
    struct PendingPicture {
        uint64_t load = 0;
        QRectF box;
        qreal ratio = 0;
        bool operator==(const PendingPicture&) const = default;
    };
    std::optional<PendingPicture> picturePending_;
    QByteArray thumbnailData_;
    std::optional<QUuid> reloadTrigger_;
    double aspectRatio_;
    double cornerRadius_;
    std::optional<QImage> thumbnailImage_;
    bool keepsDecodedImage_ = true;
    // The current load's image was decoded and let go: the view shows it from its picture.
    bool imageDropped_ = false;
    bool hasAttemptedLoad_ = true;
    // Numbers the loads, so only the newest may publish.
    uint64_t currentLoad_ = 0;
};
