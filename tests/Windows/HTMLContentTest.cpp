/*
 * Exercises the HTML message body from its parse into text and image elements, through the loading
 * of pictures, to the widgets that draw the result. Parsing and decoding go through dispatch
 * queues, so a test pumps them with runUntilIdle() before it looks at content, and waits with
 * processEventsUntil() where the loopback server or real threads are involved. The tests share
 * process-wide state: the handler for opened links, the installed manual clock and the one network
 * manager. A test that takes the clock away puts it back before it ends.
 */
#include "Components/ComponentTest.h"
#include "Components/LongPlainTextView.h"
#include "support/PrivateSessionBus.h"

#include "Windows/Notifications/HTMLContent.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/MessageContentPolicy.h"
#include "Windows/Notifications/MessageImageLoader.h"
#include "Windows/Notifications/MessageImageNetwork.h"
#include "Windows/Notifications/MessageImageView.h"
#include "Windows/Notifications/MessageTextBrowser.h"
#include "platform/Dispatch.h"
#include "platform/ManualClock.h"
#include "platform/URLOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quorvane::testing {
namespace {

using Kind = HTMLElement::Kind;

// Reduces parsed content to its sequence of kinds, so a table row checks both the number of
// elements and their order with one comparison.
std::vector<Kind> kinds(const HTMLContent& content) {
    std::vector<Kind> out;
    for (const auto& element : content.elements) {
        out.push_back(element.kind);
    }
    return out;
}

class HTMLContentTest : public ComponentTest {};

TEST_F(HTMLContentTest, ImageTagsWithAQuotedSourceSplitTheText) {
    struct Case {
        const char* html;
        std::vector<Kind> expected;
    };
    // Tag and attribute names match in any case and with either quote. White space between two
    // images makes no text element, and an img tag without a source does not split: x and y stay
    // together in one text element.
    const Case cases[] = {
        {"<p>Just <b>text</b></p>", {Kind::text}},
        {"<p>a</p><IMG class=x SRC='https://example.org/a.png'><p>b</p>",
         {Kind::text, Kind::image, Kind::text}},
        {"<img src=\"https://example.org/a.png\">", {Kind::image}},
        {"<img src=\"https://e.org/1.png\">  \n <img src=\"https://e.org/2.png\">",
         {Kind::image, Kind::image}},
        {"<p>x</p><img alt=\"none\"><img src=\"\"><p>y</p>", {Kind::text}},
        {"", {}},
        {"   \n ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kinds(HTMLContent::parse(QString::fromUtf8(c.html))), c.expected) << c.html;
    }
    const auto images = HTMLContent::parse("<img src=\"https://example.org/a.png\">");
    EXPECT_EQ(images.elements[0].image, QUrl("https://example.org/a.png"));
    EXPECT_EQ(HTMLContent::parse("<p>Just <b>text</b></p>").elements[0].text.toPlainText(),
              "Just text");
}

TEST_F(HTMLContentTest, LightAndDarkPagesDifferOnlyInTheirTwoColours) {
    // The appearance is read when the page is wrapped, so it has to be set before each call. The
    // page made first keeps the light colours after the switch.
    useAppearance(Appearance::aqua);
    QString light = HTMLContent::wrapWithStyles("<p>x</p>");
    useAppearance(Appearance::darkAqua);
    const QString dark = HTMLContent::wrapWithStyles("<p>x</p>");
    // Checked before the replacement below, because two pages that were both dark would pass the
    // comparison too: the replacement would find nothing to change and they would already be
    // equal.
    EXPECT_TRUE(light.contains("color: #1a1a1a;") && light.contains("a { color: #0066cc; }"));
    light.replace("#1a1a1a", "#e5e5e5").replace("#0066cc", "#4da3ff");
    EXPECT_EQ(light, dark);
    EXPECT_EQ(dark.count('\n'), 8);
    // The body follows the head with no line break between, and the message's own HTML goes in
    // unchanged.
    EXPECT_TRUE(dark.endsWith("</head><body><p>x</p></body></html>"));
}

// Pixels of the colour a secret local picture is painted in.
int secretPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave room for blended edges yet leave out the page's other colours. Pure
            // red (255, 0, 0) counts, while white (255, 255, 255) fails on green and black fails
            // on red.
            count += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return count;
}

// Clicks the link whose text is `text` in the browser, where a person would.
bool clickLink(MessageTextBrowser& browser, const QString& text) {
    QTextDocument* document = browser.document();
    // Walks each paragraph's fragments, which are runs of one character format. The link's text
    // must therefore equal a whole fragment: a link with a bold word inside it would be split in
    // two and not be found.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor() && fragment.text() == text) {
                QTextCursor cursor(document);
                // One character into the link, so the caret's rectangle lies inside it and not on
                // its left edge. For "js" that is between the j and the s.
                cursor.setPosition(fragment.position() + 1);
                const QPoint at = browser.cursorRect(cursor).center();
                // cursorRect() answers in viewport coordinates, so the click goes to the viewport
                // and not to the browser itself.
                QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
                // True says that the link was found and clicked, not that anything opened. The
                // caller relies on this, as it expects true for the refused links as well.
                return true;
            }
        }
    }
    return false;
}

TEST_F(HTMLContentTest, AnUntrustedPageShowsNothingOfLocalFilesAndOpensOnlyWebAndMailLinks) {
    QTemporaryDir dir;
    const QString secret = dir.path() + "/secret.png";
    // A real, readable picture is needed: if any route in the page reached the file, 40 by 40 red
    // pixels would be there to count.
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    red.save(secret);
    std::vector<QUrl> opened;
    // Collects the addresses in the order they are opened, which lets the test compare the whole
    // list after the clicks.
    platform::URLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });

    // Unquoted and relative images stay in the text, for the rich-text reader; the quoted ones
    // are split out and refused by the image loader.
    const QString text = "<p style=\"background-image: url(file://" + secret +
                         ")\">Hi <img src=file://" + secret + "> <img src=" + secret +
                         "> <a href=\"javascript:alert(1)\">js</a> <a href=\"file://" + secret +
                         "\">file</a> <a href=\"https://example.org/ok\">web</a> "
                         "<a href=\"mailto:a@b.org\">mail</a></p>";
    // The three quoted sources cover a file address, a relative path and a resource built into the
    // program.
    const QString html = text + "<img src=\"file://" + secret +
                         "\"><img src=\"../relative.png\"><img src='qrc:/images/x.png'>";
    HTMLTextView view(html);
    view.resize(500, 300);
    view.show();
    runUntilIdle();
    // The content is set only once the queued parse has run, and the loop below dereferences it.
    ASSERT_TRUE(view.content());
    // Three quoted images are split out; each is refused before anything is read.
    int images = 0;
    for (const auto& element : view.content()->elements) {
        if (element.kind == Kind::image) {
            ++images;
            EXPECT_EQ(MessageContentPolicy::imageSource(element.image),
                      MessageContentPolicy::ImageSource::refused)
                << element.image.toString().toStdString();
        }
    }
    EXPECT_EQ(images, 3);
    runUntilIdle();
    MessageTextBrowser* browser = nullptr;
    // The element views hold a widget for each element, the refused images included. Those stay in
    // the list but hidden, so the only one to look into is the text browser.
    for (auto* element : view.elementViews()) {
        if (auto* found = qobject_cast<MessageTextBrowser*>(element)) {
            browser = found;
        } else {
            EXPECT_TRUE(element->isHidden()) << "a refused image takes no space";
        }
    }
    ASSERT_NE(browser, nullptr);

    // What a person sees: nothing of the file. The same text in Qt's own browser shows it.
    const QImage shown = render(view, QSize(500, 300));
    shown.save(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + "/message-untrusted-page.png");
    EXPECT_EQ(secretPixels(shown), 0);
    QTextBrowser plain;
    // The control for the zero above. It shows that the path is right, that the file can be read
    // and that secretPixels() finds the colour, so a zero cannot come from a broken setup.
    plain.setHtml(text);
    EXPECT_GT(secretPixels(render(plain, QSize(500, 300))), 0)
        << "without its guard the page would have shown the file";

    // What a click does: only the web and mail links open.
    for (const char* link : {"js", "file", "web", "mail"}) {
        EXPECT_TRUE(clickLink(*browser, link)) << link;
    }
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://example.org/ok"), QUrl("mailto:a@b.org")}));
    opened.clear();
    // Called directly, since the page has no links for most of these. The relative address matters
    // because it has no scheme at all to judge by.
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x",
                             "../relative", "ftp://example.org/x"}) {
        EXPECT_FALSE(MessageTextBrowser::activateLink(QUrl(link))) << link;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(HTMLContentTest, InlineImagesLoadUnderTheCapOnly) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(3, 2, QImage::Format_ARGB32).save(&buffer, "PNG");
    MessageImageLoader good;
    good.load(QUrl("data:image/png;base64," + png.toBase64()));
    MessageImageLoader notImage;
    // The same PNG bytes as the loader above, under another declared type. The bytes would decode,
    // so it is the type that makes this load fail.
    notImage.load(QUrl("data:text/html;base64," + png.toBase64()));
    MessageImageLoader tooBig;
    tooBig.load(QUrl("data:image/png;base64," +
                     QByteArray(MessageContentPolicy::kMaxImageBytes + 3, 'a').toBase64()));
    runUntilIdle();
    EXPECT_EQ(good.state(), MessageImageLoader::State::loaded);
    EXPECT_EQ(good.image().size(), QSize(3, 2));
    EXPECT_EQ(notImage.state(), MessageImageLoader::State::failed);
    EXPECT_EQ(tooBig.state(), MessageImageLoader::State::failed);
}

// A message keeps its pictures while it is shown: each is kept no wider than it is drawn (500
// points), not at the size it came in, and is shown exactly as before.
TEST_F(HTMLContentTest, PicturesAreKeptAtTheWidthTheyAreShownAt) {
    struct Case {
        const char* format;
        QSize sent;
        QSize kept;
    };
    // The first two shrink to a width of 500 with their aspect kept: 2000 by 1000 is divided by 4,
    // 3000 by 1500 by 6. The third is narrower than 500 and is not enlarged.
    const Case cases[] = {
        {"PNG", QSize(2000, 1000), QSize(500, 250)},
        {"JPEG", QSize(3000, 1500), QSize(500, 250)},
        {"PNG", QSize(300, 200), QSize(300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.format << " " << c.sent.width() << "x" << c.sent.height());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(c.sent, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        picture.save(&buffer, c.format);
        MessageImageView view(QUrl(
            QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(c.format).toLower()) +
            bytes.toBase64()));
        runUntilIdle();
        ASSERT_EQ(view.loader().state(), MessageImageLoader::State::loaded);
        // The kept sizes in the table are pixels, while the limit is in points. The two agree only
        // at a ratio of 1, so another ratio stops the test here.
        ASSERT_EQ(view.devicePixelRatioF(), 1.0);
        EXPECT_EQ(view.loader().image().size(), c.kept);
        // Drawn at the same size as before: at most 500 wide, its aspect kept, 8 above and below.
        const double shown = std::min(500.0, double(c.sent.width()));
        // The 800 offered is more than a picture may take, so the cap or the picture's own width
        // decides. For 2000 by 1000 that is 500 * 1000 / 2000 + 16 = 266, for 300 by 200 it is 200
        // + 16 = 216.
        EXPECT_EQ(view.heightForWidth(800),
                  int(std::ceil(shown * c.sent.height() / c.sent.width() + 16)));
    }
}

// A tiny web server on the loopback: answers every request with `response`, or never answers.
class LocalWebServer : public QObject {
public:
    explicit LocalWebServer(QByteArray response, bool answer = true)
        : response_(std::move(response))
        , answer_(answer) {
        // Port 0 lets the system pick a free port, so several servers can run at once. url() reads
        // the chosen port back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Counted when the connection is accepted, before any request is read. A test that
                // waits for this number knows the loader has connected, even to a server that
                // never answers.
                ++connections;
                // The socket is also the context object, so the handler goes away together with
                // the socket it captures.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // Without an answer the socket is left open: the client sees neither data nor
                    // an end, and only its own time limit can finish the load.
                    if (answer_) {
                        socket->write(response_);
                        // Closes only after the written bytes have been sent, so the response is
                        // not cut short.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    int connections = 0;

private:
    QTcpServer server_;
    QByteArray response_;
    bool answer_;
};

// A negative claimedLength announces the real size of the body. A larger one lets a test promise
// more bytes than it sends, without having to build them.
QByteArray httpResponse(const QByteArray& body, qint64 claimedLength = -1) {
    return "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
           QByteArray::number(claimedLength >= 0 ? claimedLength : body.size()) + "\r\n\r\n" + body;
}

TEST_F(HTMLContentTest, WebImagesLoadUnderTheByteCapAndTheTimeLimit) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(5, 4, QImage::Format_ARGB32).save(&buffer, "PNG");

    LocalWebServer ok(httpResponse(png));
    MessageImageLoader loader;
    loader.load(ok.url("/picture.png"));
    // The download ends on the network, the decoding on the dispatch queues.
    ASSERT_TRUE(processEventsUntil([&] {
        runUntilIdle();
        return loader.state() != MessageImageLoader::State::loading;
    }));
    EXPECT_EQ(loader.state(), MessageImageLoader::State::loaded);
    EXPECT_EQ(loader.image().size(), QSize(5, 4));

    // One byte over the cap is announced, but only the small PNG is sent.
    LocalWebServer huge(httpResponse(png, MessageContentPolicy::kMaxImageBytes + 1));
    MessageImageLoader capped;
    capped.load(huge.url("/huge.png"));
    ASSERT_TRUE(
        processEventsUntil([&] { return capped.state() != MessageImageLoader::State::loading; }));
    EXPECT_EQ(capped.state(), MessageImageLoader::State::failed);

    LocalWebServer silent({}, false);
    MessageImageLoader waiting;
    waiting.load(silent.url("/slow.png"));
    // The clock is moved only once the server has seen the connection, so the request is known to
    // be under way when the limit is tested.
    ASSERT_TRUE(processEventsUntil([&] { return silent.connections > 0; }));
    // The limit follows the test's clock, so nothing really waits. One second before the limit the
    // load is still running; the further 1.5 takes it to half a second past it.
    advance(MessageContentPolicy::kImageTimeoutSeconds - 1);
    EXPECT_EQ(waiting.state(), MessageImageLoader::State::loading);
    advance(1.5);
    EXPECT_EQ(waiting.state(), MessageImageLoader::State::failed);
}

TEST_F(HTMLContentTest, TheViewShowsThePlainTextUntilTheParseHasRun) {
    HTMLTextView view("<p>Long &amp; <b>bold</b></p>");
    view.show();
    EXPECT_FALSE(view.content());
    ASSERT_EQ(view.findChildren<LongPlainTextView*>().size(), 1);
    EXPECT_EQ(view.findChildren<LongPlainTextView*>().front()->text(), "Long & bold");
    runUntilIdle();
    ASSERT_TRUE(view.content());
    EXPECT_EQ(view.elementViews().size(), 1);

    HTMLTextView empty("  ");
    empty.show();
    runUntilIdle();
    // Content that is set but has no elements means parsed and empty, which differs from the unset
    // content of a body still waiting for its parse.
    ASSERT_TRUE(empty.content());
    EXPECT_TRUE(empty.elementViews().isEmpty()) << "an empty body shows nothing";
}

TEST_F(HTMLContentTest, AMessageShowsItsFirstImagesOnlyAndKeepsAllItsText) {
    constexpr int cap = MessageContentPolicy::kMaxImagesPerMessage;
    struct Case {
        const char* image;
        const char* why;
    };
    const Case cases[] = {
        {"<img src=\"https://example.org/%1.png\">", "thousands of images"},
        {"<img src=\"http://[%1\">", "thousands of image tags whose address is no URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString html;
        for (int i = 0; i < 3000; ++i) {
            // Paragraph and image alternate, so without a cap each of the 3000 images would cut
            // the text once more.
            html += QStringLiteral("<p>part %1</p>").arg(i) + QString::fromUtf8(c.image).arg(i);
        }
        html += "<p>The end</p>";
        HTMLTextView view(html);
        view.show();
        runUntilIdle();
        ASSERT_TRUE(view.content());
        const auto& elements = view.content()->elements;
        const auto shownImages = std::count_if(elements.begin(), elements.end(),
                                               [](const auto& e) { return e.kind == Kind::image; });
        // An upper bound and not an equality, because it also has to hold for the row whose
        // addresses are no URLs, whichever way those tags are counted.
        EXPECT_LE(shownImages, cap);
        // With a cap of 20 there are at most 20 images and 21 texts, one before each image and one
        // after the last: 41 elements.
        EXPECT_LE(elements.size(), size_t(2 * cap + 1)) << "each split makes a text block";
        EXPECT_EQ(view.elementViews().size(), qsizetype(elements.size()));
        QString text;
        for (const auto& element : elements) {
            text += element.text.toPlainText();
        }
        // Every paragraph is still there, the ones between the left-out images run together.
        EXPECT_TRUE(text.startsWith("part 0")) << text.left(40).toStdString();
        EXPECT_TRUE(text.contains("part 2999")) << text.right(40).toStdString();
        EXPECT_TRUE(text.endsWith("The end")) << text.right(40).toStdString();
    }
    EXPECT_EQ(cap, 20) << "the README names the number";
}

TEST_F(HTMLContentTest, AllImagesLoadThroughOneNetworkManager) {
    LocalWebServer silent({}, false);
    QString html;
    for (int i = 0; i < 3; ++i) {
        html += "<img src=\"" + silent.url(QStringLiteral("/%1.png").arg(i)).toString() + "\">";
    }
    auto view = std::make_unique<HTMLTextView>(html);
    view->show();
    runUntilIdle();
    // All three are held open by the silent server, so the three replies exist at the same time
    // when they are counted below.
    ASSERT_TRUE(processEventsUntil([&] { return silent.connections == 3; }));
    EXPECT_TRUE(view->findChildren<QNetworkAccessManager*>().isEmpty());
    // Replies are children of the manager that made them, so counting its children counts the
    // loads in progress.
    EXPECT_EQ(MessageImageNetwork::shared().findChildren<QNetworkReply*>().size(), 3);
    // Closed while they load: nothing of them stays behind in the shared manager.
    view.reset();
    // An object given to deleteLater() goes only when its deferred delete event is delivered.
    // Sending these events by hand avoids depending on a return to the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(MessageImageNetwork::shared().findChildren<QNetworkReply*>().isEmpty());
}

TEST_F(HTMLContentTest, NothingReachesAViewClosedWhileItsImageLoads) {
    LocalWebServer silent({}, false);
    auto view = std::make_unique<HTMLTextView>("<p>x</p><img src=\"" +
                                               silent.url("/slow.png").toString() + "\">");
    view->show();
    runUntilIdle();
    ASSERT_TRUE(processEventsUntil([&] { return silent.connections > 0; }));
    auto* image = view->findChild<MessageImageView*>();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->loader().state(), MessageImageLoader::State::loading);
    // Declared outside the view and captured by reference, so the handlers can still count while
    // the view is being destroyed.
    int reports = 0;
    // Both outcomes are counted, since ending a request that is under way could itself be reported
    // as a failure.
    QObject::connect(&image->loader(), &MessageImageLoader::failed, [&] { ++reports; });
    QObject::connect(&image->loader(), &MessageImageLoader::loaded, [&] { ++reports; });
    // Back, while the image loads.
    view.reset();
    EXPECT_EQ(reports, 0);

    // Gone while its picture is being decoded: the decoded picture finds no one.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(3, 2, QImage::Format_ARGB32).save(&buffer, "PNG");
    auto decoding = std::make_unique<MessageImageLoader>();
    decoding->load(QUrl("data:image/png;base64," + png.toBase64()));
    // Destroyed before the queues are pumped, so the work started by load() finishes in
    // runUntilIdle() with its loader already gone. There is nothing to compare afterwards: the
    // test holds if that run ends normally.
    decoding.reset();
    runUntilIdle();
}

TEST_F(HTMLContentTest, PicturesDecodedOffTheMainThreadArriveOnIt) {
    // With the manual clock gone the queues run on their own threads, and processEventsUntil()
    // alone brings the picture in, with no call to runUntilIdle().
    platform::dispatch::ManualClock::uninstall();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(7, 3, QImage::Format_ARGB32).save(&buffer, "PNG");
    MessageImageLoader loader;
    QThread* arrivedOn = nullptr;
    // Connected without a context object, so the handler runs directly in whichever thread emits
    // the signal. With a receiver on the main thread Qt would queue the call there and hide an
    // emission from the wrong thread.
    QObject::connect(&loader, &MessageImageLoader::loaded,
                     [&] { arrivedOn = QThread::currentThread(); });
    loader.load(QUrl("data:image/png;base64," + png.toBase64()));
    EXPECT_TRUE(processEventsUntil([&] { return arrivedOn != nullptr; }));
    EXPECT_EQ(arrivedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(loader.image().size(), QSize(7, 3));
    // Lets the background work end before the manual clock comes back, so the queues are not
    // switched over while a task is still running.
    platform::dispatch::GlobalQueue::waitUntilIdle(5);
    platform::dispatch::ManualClock::install();
}

TEST_F(HTMLContentTest, ATextBlockIsLaidOutOnlyAtTheWidthOfThePageItIsBuiltIn) {
    QString html;
    for (int i = 0; i < 400; ++i) {
        html +=
            QStringLiteral("<p>Paragraph %1 of a long message, long enough to wrap.</p>").arg(i);
    }
    const auto text = HTMLContent::renderHTMLToAttributedString(html);
    ASSERT_TRUE(text);
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    // No margins, so the browser gets exactly the page's 400 and the widths below can be compared
    // directly.
    column->setContentsMargins(0, 0, 0, 0);
    page.resize(400, 300);
    page.show();
    // Gives the page its final width before the browser is made, which is the condition this test
    // is about.
    QApplication::processEvents();
    // As a body's view builds its blocks once it is read: in a page that has its width.
    auto* browser = new MessageTextBrowser(*text, &page);
    // Attached after the constructor, so the layout done while building is not counted. Any later
    // one would be, whether it came from the column, from showing or from painting.
    QSignalSpy layouts(browser->document()->documentLayout(), &QAbstractTextDocumentLayout::update);
    column->addWidget(browser);
    column->addStretch(1);
    // A child added to a page that is already visible stays hidden until it is shown itself.
    browser->show();
    QApplication::processEvents();
    // Painting into a picture brings out any layout that was put off until the text is drawn.
    page.grab();
    EXPECT_EQ(browser->width(), 400);
    EXPECT_EQ(browser->document()->textWidth(), 400);
    EXPECT_EQ(browser->height(), int(std::ceil(browser->document()->size().height())));
    EXPECT_EQ(layouts.count(), 0) << "laid out as it was built, and never at another width";
}

TEST_F(HTMLContentTest, ALongBodyIsLaidOutOncePerWidth) {
    QString html;
    for (int i = 0; i < 400; ++i) {
        html += QStringLiteral("<p>Paragraph %1 of a long message, long enough to wrap over more "
                               "than one line at the widths of the detail page.</p>")
                    .arg(i);
    }
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new HTMLTextView(html, &page);
    column->addWidget(view);
    column->addStretch(1);
    page.resize(400, 300);
    page.show();
    runUntilIdle();
    QApplication::processEvents();
    auto* browser = view->findChild<MessageTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    QTextDocument* document = browser->document();
    // Holds when the text is wrapped at the browser's own width and the browser is as tall as that
    // text, rounded up, so that no line is cut off and nothing is left to scroll.
    const auto fitsItsText = [&] {
        return document->textWidth() == browser->width() &&
               browser->height() == int(std::ceil(document->size().height()));
    };
    EXPECT_TRUE(fitsItsText());

    // Wider, narrower, then back to a width seen before. The return to 520 still needs one layout,
    // because the document has been wrapped at 360 in between.
    for (int width : {520, 360, 520}) {
        SCOPED_TRACE(width);
        // A new spy for each width, so every pass counts from zero.
        QSignalSpy layouts(document->documentLayout(), &QAbstractTextDocumentLayout::update);
        page.resize(width, 300);
        QApplication::processEvents();
        page.grab();
        EXPECT_EQ(browser->width(), width);
        EXPECT_EQ(layouts.count(), 1) << "the text is laid out once for its new width";
        EXPECT_TRUE(fitsItsText());
    }

    // A height asked for another width leaves what is shown as it was.
    const int narrow = browser->heightForWidth(200);
    EXPECT_GT(narrow, browser->height());
    page.grab();
    EXPECT_TRUE(fitsItsText());
    QSignalSpy layouts(document->documentLayout(), &QAbstractTextDocumentLayout::update);
    // Asks again for a width already measured and for the width on show. Both answers must come
    // without touching the document's layout, since a parent layout may ask for them many times.
    EXPECT_EQ(browser->heightForWidth(200), narrow);
    EXPECT_EQ(browser->heightForWidth(browser->width()), browser->height());
    EXPECT_EQ(layouts.count(), 0) << "the height of each width is kept";
}

} // namespace
} // namespace quorvane::testing
