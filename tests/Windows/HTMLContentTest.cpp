#include "Components/ComponentTest.h"
#include "support/PrivateSessionBus.h"

#include "Windows/Notifications/HTMLContent.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/MessageContentPolicy.h"
#include "Windows/Notifications/MessageImageLoader.h"
#include "Windows/Notifications/MessageTextBrowser.h"
#include "Windows/Notifications/SafeTextDocument.h"
#include "platform/URLOpener.h"

#include <QBuffer>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using Kind = HTMLElement::Kind;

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
    useAppearance(Appearance::aqua);
    QString light = HTMLContent::wrapWithStyles("<p>x</p>");
    useAppearance(Appearance::darkAqua);
    const QString dark = HTMLContent::wrapWithStyles("<p>x</p>");
    EXPECT_TRUE(light.contains("color: #1a1a1a;") && light.contains("a { color: #0066cc; }"));
    light.replace("#1a1a1a", "#e5e5e5").replace("#0066cc", "#4da3ff");
    EXPECT_EQ(light, dark);
    EXPECT_EQ(dark.count('\n'), 8);
    EXPECT_TRUE(dark.endsWith("</head><body><p>x</p></body></html>"));
}

TEST_F(HTMLContentTest, AnUntrustedPageLoadsAndOpensNothing) {
    QTemporaryDir dir;
    const QString secret = dir.path() + "/secret.png";
    QImage(4, 4, QImage::Format_ARGB32).save(secret);
    std::vector<QUrl> opened;
    platform::URLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });

    const QString html = "<p style=\"background-image: url(file://" + secret +
                         ")\">Hi "
                         "<a href=\"javascript:alert(1)\">js</a> <a href=\"file://" +
                         secret +
                         "\">file</a> "
                         "<a href=\"https://example.org/ok\">ok</a></p>"
                         "<img src=file://" +
                         secret + "><img src=\"file://" + secret +
                         "\">"
                         "<img src=\"../relative.png\"><img src='qrc:/images/x.png'>";
    HTMLTextView view(html);
    view.show();
    runUntilIdle();
    ASSERT_TRUE(view.content());
    // Three quoted images are split out; each is refused before anything is read.
    int images = 0;
    for (auto* element : view.elementViews()) {
        if (auto* browser = qobject_cast<MessageTextBrowser*>(element)) {
            const auto* document = qobject_cast<const SafeTextDocument*>(browser->document());
            ASSERT_NE(document, nullptr) << "the view's document loads nothing itself";
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    EXPECT_FALSE(
                        it.fragment().charFormat().isImageFormat() &&
                        !document
                             ->resource(QTextDocument::ImageResource,
                                        QUrl(it.fragment().charFormat().toImageFormat().name()))
                             .isNull());
                }
            }
        }
    }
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
    for (auto* element : view.elementViews()) {
        EXPECT_TRUE(qobject_cast<MessageTextBrowser*>(element) || element->isHidden())
            << "a refused image takes no space";
    }

    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x",
                             "../relative", "ftp://example.org/x"}) {
        EXPECT_FALSE(MessageTextBrowser::activateLink(QUrl(link))) << link;
    }
    EXPECT_TRUE(opened.empty());
    for (const char* link : {"https://example.org/ok", "http://example.org", "mailto:a@b.org"}) {
        EXPECT_TRUE(MessageTextBrowser::activateLink(QUrl(link))) << link;
    }
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(HTMLContentTest, TheSafeDocumentReadsNoLocalFile) {
    QTemporaryDir dir;
    const QString secret = dir.path() + "/secret.png";
    QImage(4, 4, QImage::Format_ARGB32).save(secret);
    SafeTextDocument document;
    document.setHtml("<img src=\"file://" + secret + "\"><img src=\"" + secret + "\">");
    EXPECT_TRUE(
        document.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(secret)).isNull());
    QTextDocument plain;
    EXPECT_FALSE(plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(secret)).isNull())
        << "without the override Qt would have read it";
}

TEST_F(HTMLContentTest, InlineImagesLoadUnderTheCapOnly) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(3, 2, QImage::Format_ARGB32).save(&buffer, "PNG");
    MessageImageLoader good;
    good.load(QUrl("data:image/png;base64," + png.toBase64()));
    MessageImageLoader notImage;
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

// A tiny web server on the loopback: answers every request with `response`, or never answers.
class LocalWebServer : public QObject {
public:
    explicit LocalWebServer(QByteArray response, bool answer = true)
        : response_(std::move(response))
        , answer_(answer) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (answer_) {
                        socket->write(response_);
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
    ASSERT_TRUE(
        processEventsUntil([&] { return loader.state() != MessageImageLoader::State::loading; }));
    EXPECT_EQ(loader.state(), MessageImageLoader::State::loaded);
    EXPECT_EQ(loader.image().size(), QSize(5, 4));

    LocalWebServer huge(httpResponse(png, MessageContentPolicy::kMaxImageBytes + 1));
    MessageImageLoader capped;
    capped.load(huge.url("/huge.png"));
    ASSERT_TRUE(
        processEventsUntil([&] { return capped.state() != MessageImageLoader::State::loading; }));
    EXPECT_EQ(capped.state(), MessageImageLoader::State::failed);

    LocalWebServer silent({}, false);
    MessageImageLoader waiting;
    waiting.load(silent.url("/slow.png"));
    ASSERT_TRUE(processEventsUntil([&] { return silent.connections > 0; }));
    advance(MessageContentPolicy::kImageTimeoutSeconds - 1);
    EXPECT_EQ(waiting.state(), MessageImageLoader::State::loading);
    advance(1.5);
    EXPECT_EQ(waiting.state(), MessageImageLoader::State::failed);
}

TEST_F(HTMLContentTest, TheViewShowsThePlainTextUntilTheParseHasRun) {
    HTMLTextView view("<p>Long &amp; <b>bold</b></p>");
    view.show();
    EXPECT_FALSE(view.content());
    ASSERT_EQ(view.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(view.findChildren<QLabel*>().front()->text(), "Long & bold");
    runUntilIdle();
    ASSERT_TRUE(view.content());
    EXPECT_EQ(view.elementViews().size(), 1);

    HTMLTextView empty("  ");
    empty.show();
    runUntilIdle();
    ASSERT_TRUE(empty.content());
    EXPECT_TRUE(empty.elementViews().isEmpty()) << "an empty body shows nothing";
}

} // namespace
} // namespace quorvane::testing
