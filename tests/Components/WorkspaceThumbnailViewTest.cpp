/*
 * Tests how a thumbnail view turns encoded image bytes into what it paints. Bytes given to the
 * constructor are decoded at once; later changes go to a loading outline first and end in the
 * image or the placeholder once `runUntilIdle` has run the queued load. Most checks therefore
 * change the view, look at the state in between, drain the queue and look again. Colours are read
 * from rendered pictures, with plain one-colour images as input so that a single pixel tells which
 * picture is shown. The last test covers the dots of the placeholder.
 */
#include "Components/WorkspaceThumbnailView.h"
#include "ComponentTest.h"
#include "Components/PlaceholderThumbnailView.h"
#include "qvncore/Screenshot.h"

#include <QBuffer>
#include <QSignalSpy>

#include <string>
#include <vector>

using quorvane::testing::ComponentTest;
using Content = WorkspaceThumbnailView::Content;

namespace {

// Encodes a one-colour picture in memory, with the buffer writing straight into `bytes`. PNG loses
// nothing, so tests can compare the decoded colour exactly.
QByteArray png(QColor color, QSize size = {160, 90}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Integer halves: a 160 by 90 image is read at (80, 45).
QColor centreColour(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A range, not one colour: blue must lead red by more than 40 and be above 120. Pure red and pure
// green both fail, but a pure blue picture would pass, so tests that tell picture and placeholder
// apart this way use red or green pictures.
bool isPlaceholderBlue(const QColor& c) {
    return c.blue() > c.red() + 40 && c.blue() > 120;
}

class WorkspaceThumbnailViewTest : public ComponentTest {
protected:
    // The 160 by 90 size used in most tests has exactly this ratio, so the picture then fills the
    // whole view without bars.
    static constexpr double kAspect = 16.0 / 9.0;
};

// No `runUntilIdle` here: the constructor must have settled the content by the time it returns.
// The truncated case keeps 40 bytes, which is the 8-byte PNG signature, the 25-byte header chunk
// and 7 bytes more, so the data starts like a real picture but cannot be decoded.
TEST_F(WorkspaceThumbnailViewTest, FirstContentIsDecodedAtOnce) {
    const struct {
        std::string name;
        QByteArray bytes;
        Content expected;
    } cases[] = {
        {"no bytes", QByteArray(), Content::placeholder},
        {"a picture", png(Qt::red), Content::image},
        {"corrupt bytes", QByteArray("\x89PNG\r\n\x1a\n garbage", 17), Content::placeholder},
        {"truncated picture", png(Qt::red).left(40), Content::placeholder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceThumbnailView view(c.bytes, std::nullopt, kAspect, 10);
        EXPECT_EQ(view.content(), c.expected);
        EXPECT_TRUE(view.hasAttemptedLoad());
        const QImage shot = saveScreenshot(view,
                                           QString("WorkspaceThumbnailView-%1")
                                               .arg(QString::fromStdString(c.name))
                                               .replace(' ', '-'),
                                           QSize(160, 90));
        if (c.expected == Content::image) {
            EXPECT_EQ(centreColour(shot), QColor(Qt::red));
        } else {
            EXPECT_TRUE(isPlaceholderBlue(shot.pixelColor(20, 20)));
        }
    }
}

// Uses the constructor that takes a screenshot. One without an image gives empty bytes, and so the
// same result as the "no bytes" case, with no reload trigger set.
TEST_F(WorkspaceThumbnailViewTest, ScreenshotWithoutAnImageShowsThePlaceholderAtOnce) {
    const qvncore::Screenshot empty;
    EXPECT_TRUE(WorkspaceThumbnailView::bytesOf(empty).isEmpty());
    WorkspaceThumbnailView view(empty, kAspect, 10);
    EXPECT_EQ(view.content(), Content::placeholder);
    EXPECT_EQ(view.aspectRatio(), kAspect);
    EXPECT_EQ(view.cornerRadius(), 10);
    EXPECT_FALSE(view.reloadTrigger().has_value());
}

TEST_F(WorkspaceThumbnailViewTest, ReloadBlanksToAnOutlineThenShowsTheImageAgain) {
    WorkspaceThumbnailView view(png(Qt::red), std::nullopt, kAspect, 10);
    view.resize(160, 90);
    QSignalSpy changes(&view, &WorkspaceThumbnailView::contentChanged);

    view.setReloadTrigger(QUuid::createUuid());
    // The image goes as soon as the trigger changes; decoding it again waits in the queue.
    EXPECT_EQ(view.content(), Content::loadingOutline);
    EXPECT_FALSE(view.hasAttemptedLoad());
    const QImage outline = saveScreenshot(view, "WorkspaceThumbnailView-loading", QSize(160, 90));
    // Neither blue nor red in the centre: the outline is distinct from both the placeholder and
    // the old image.
    EXPECT_FALSE(isPlaceholderBlue(centreColour(outline)));
    EXPECT_NE(centreColour(outline), QColor(Qt::red));

    runUntilIdle();
    EXPECT_EQ(view.content(), Content::image);
    // One change to the outline and one back to the image.
    EXPECT_EQ(changes.count(), 2);

    // The same trigger again changes nothing.
    view.setReloadTrigger(view.reloadTrigger());
    EXPECT_EQ(view.content(), Content::image);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(WorkspaceThumbnailViewTest, NewBytesAreDecodedAgainAndBadOnesEndInThePlaceholder) {
    WorkspaceThumbnailView view(png(Qt::red), std::nullopt, kAspect, 10);
    view.setThumbnailData(QByteArray("not an image"));
    // Whether the new bytes are any good is known only after the queued load, so until then even
    // bad ones show the outline and not the placeholder.
    EXPECT_EQ(view.content(), Content::loadingOutline);
    runUntilIdle();
    EXPECT_EQ(view.content(), Content::placeholder);

    view.setThumbnailData(png(Qt::green));
    runUntilIdle();
    ASSERT_EQ(view.content(), Content::image);
    EXPECT_EQ(view.thumbnailImage()->pixelColor(0, 0), QColor(Qt::green));

    // Empty bytes after a good image must drop that image too.
    view.setThumbnailData(QByteArray());
    runUntilIdle();
    EXPECT_EQ(view.content(), Content::placeholder);
}

// The rounded picture is drawn once and reused; it must follow every new image, placeholder
// and size.
TEST_F(WorkspaceThumbnailViewTest, ThePaintedPictureFollowsTheImageAndTheSize) {
    WorkspaceThumbnailView view(png(Qt::red), std::nullopt, kAspect, 10);
    EXPECT_EQ(centreColour(render(view, QSize(160, 90))), QColor(Qt::red));
    // Rendered twice with nothing changed in between, so the second pass covers the reused
    // picture.
    EXPECT_EQ(centreColour(render(view, QSize(160, 90))), QColor(Qt::red));

    view.setThumbnailData(png(Qt::green));
    runUntilIdle();
    EXPECT_EQ(centreColour(render(view, QSize(160, 90))), QColor(Qt::green));

    // Larger: the picture fills the new box, not the old one's corner.
    const QImage large = render(view, QSize(320, 180));
    // (300, 160) lies outside the old 160 by 90 box, and far enough inside the new one to miss the
    // corners rounded with radius 10.
    EXPECT_EQ(large.pixelColor(300, 160), QColor(Qt::green));
    EXPECT_EQ(centreColour(large), QColor(Qt::green));

    view.setThumbnailData(QByteArray());
    runUntilIdle();
    EXPECT_TRUE(isPlaceholderBlue(centreColour(render(view, QSize(320, 180)))));
}

// A view that does not keep the decoded image holds only its picture once that is made; a new
// size is drawn from the bytes decoded again, and a new image starts over.
TEST_F(WorkspaceThumbnailViewTest, AViewWithoutTheDecodedImageDrawsEverySizeFromItsBytes) {
    WorkspaceThumbnailView view(QByteArray(), std::nullopt, kAspect, 10);
    // Set while the view has no bytes yet, and followed by a size, so that the load below knows
    // both that the decoded image is to be dropped and how large the picture must be.
    view.setKeepsDecodedImage(false);
    view.resize(160, 90);
    view.setThumbnailData(png(Qt::red, {320, 180}));
    runUntilIdle();
    EXPECT_EQ(view.content(), Content::image);
    EXPECT_TRUE(view.hasPicture());
    EXPECT_FALSE(view.thumbnailImage()) << "only the picture is kept";
    EXPECT_EQ(centreColour(render(view, QSize(160, 90))), QColor(Qt::red));

    // Larger: the old picture stretched at once, then this size's own from the bytes.
    const QImage stretched = render(view, QSize(320, 180));
    // The view now has no picture made for this size; the one just painted was the old one
    // enlarged. The next one is made when the queue runs.
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(centreColour(stretched), QColor(Qt::red));
    runUntilIdle();
    EXPECT_TRUE(view.hasPicture());
    EXPECT_FALSE(view.thumbnailImage());
    const QImage large = render(view, QSize(320, 180));
    EXPECT_EQ(large.pixelColor(300, 160), QColor(Qt::red));
    EXPECT_EQ(centreColour(large), QColor(Qt::red));

    view.setThumbnailData(png(Qt::green));
    runUntilIdle();
    EXPECT_EQ(centreColour(render(view, QSize(320, 180))), QColor(Qt::green));
    EXPECT_FALSE(view.thumbnailImage());

    // A view that keeps it (the default) still has it beside the picture.
    WorkspaceThumbnailView keeping(png(Qt::red), std::nullopt, kAspect, 10);
    render(keeping, QSize(160, 90));
    EXPECT_TRUE(keeping.hasPicture());
    EXPECT_TRUE(keeping.thumbnailImage());
}

// Both loads are started before the queue runs, so the red one is already out of date when its
// turn comes. The list takes a colour only while there is a decoded image, which keeps the changes
// to the outline out of it. Exactly one entry, blue, must remain.
TEST_F(WorkspaceThumbnailViewTest, AnOvertakenLoadNeverShowsItsResult) {
    WorkspaceThumbnailView view(QByteArray(), std::nullopt, kAspect, 10);
    std::vector<QRgb> shown;
    QObject::connect(&view, &WorkspaceThumbnailView::contentChanged, [&] {
        if (view.thumbnailImage()) {
            shown.push_back(view.thumbnailImage()->pixel(0, 0));
        }
    });
    view.setThumbnailData(png(Qt::red));
    view.setThumbnailData(png(Qt::blue));
    runUntilIdle();
    EXPECT_EQ(shown, std::vector<QRgb>{QColor(Qt::blue).rgb()});
}

// The load is still queued when the view is destroyed. The check is that draining the queue
// afterwards does not touch the dead view, so reaching the end is the result.
TEST_F(WorkspaceThumbnailViewTest, ViewGoneBeforeItsLoadEndsIsHarmless) {
    auto view = std::make_unique<WorkspaceThumbnailView>(QByteArray(), std::nullopt, kAspect, 10);
    view->setThumbnailData(png(Qt::red));
    view.reset();
    runUntilIdle();
    SUCCEED();
}

TEST_F(WorkspaceThumbnailViewTest, WideThumbnailIsLetterboxedInASquare) {
    WorkspaceThumbnailView view(png(Qt::red, {320, 180}), std::nullopt, kAspect, 10);
    const QImage shot = saveScreenshot(view, "WorkspaceThumbnailView-letterboxed", QSize(160, 160));
    // 160 wide at 16:9 is 90 high, and (160 - 90) / 2 = 35 is left above and below. The box covers
    // y from 35 to 125, which puts the pixels at 20 and 140 outside and the one at 40 just inside.
    EXPECT_EQ(view.thumbnailBox(), QRectF(0, 35, 160, 90));
    EXPECT_EQ(centreColour(shot), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(80, 20), QColor(Qt::red));  // above the box
    EXPECT_NE(shot.pixelColor(80, 140), QColor(Qt::red)); // below it
    EXPECT_EQ(shot.pixelColor(80, 40), QColor(Qt::red));

    // A square picture keeps its own shape inside the wide box.
    WorkspaceThumbnailView square(png(Qt::red, {50, 50}), std::nullopt, kAspect, 10);
    // In a box 90 high a square is at most 90 wide, so centred it covers x from 35 to 125 at the
    // most. The pixel at x = 10 would be red only if the picture were stretched.
    const QImage squareShot = render(square, QSize(160, 90));
    EXPECT_EQ(squareShot.pixelColor(80, 45), QColor(Qt::red));
    EXPECT_NE(squareShot.pixelColor(10, 45), QColor(Qt::red));
}

TEST_F(WorkspaceThumbnailViewTest, PlaceholderDotGridCountsBothEnds) {
    const auto dots = PlaceholderThumbnailView::dotRects(QSizeF(160, 90));
    // The dots stand 16 apart, starting at 0 and counting a dot that falls on the far edge: 160 /
    // 16 gives 11 columns, from 0 to 160, and 90 / 16 gives 6 rows, from 0 to 80. A 15 by 15 area
    // has room for the first dot alone.
    ASSERT_EQ(dots.size(), 6u * 11u);
    EXPECT_EQ(dots.front(), QRectF(0, 0, 1.5, 1.5));
    EXPECT_EQ(dots.back(), QRectF(160, 80, 1.5, 1.5));
    EXPECT_EQ(PlaceholderThumbnailView::dotRects(QSizeF(15, 15)).size(), 1u);
    // A size that is infinite, not a number or negative gives no dots. Neither does a finite but
    // huge one: 1e12 each way would ask for more than 1e21 rectangles.
    for (const QSizeF unusable :
         {QSizeF(qInf(), 90), QSizeF(160, qQNaN()), QSizeF(-1, 90), QSizeF(1e12, 1e12)}) {
        EXPECT_TRUE(PlaceholderThumbnailView::dotRects(unusable).empty()) << unusable.width();
    }

    PlaceholderThumbnailView placeholder(kAspect, 10);
    saveScreenshot(placeholder, "PlaceholderThumbnailView", QSize(320, 180));
}

} // namespace
