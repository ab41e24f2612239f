#include "platform/FileViewer.h"
#include "platform/URLOpener.h"
#include "support/PrivateSessionBus.h"
#include "support/QuorvaneTest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

using quorvane::testing::PrivateSessionBus;
using quorvane::testing::processEventsUntil;

// A file manager on the test's bus that takes ShowItems, or refuses it.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool refuses = false;
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) {
        if (refuses) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
            return;
        }
        shown << uris;
    }
};

namespace {

class FileViewerTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        if (!bus_.start()) {
            GTEST_SKIP() << bus_.error().toStdString();
        }
        platform::URLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
    }

    PrivateSessionBus bus_;
    std::vector<QUrl> opened;
};

// The call is only sent when it returns: the folder opens unless a file manager answered it.
TEST_F(FileViewerTest, TheFolderOpensUnlessAFileManagerTakesTheCall) {
    struct Case {
        const char* name;
        // None: no file manager on the bus.
        std::optional<bool> fileManagerRefuses;
        bool selected;
    };
    const Case cases[] = {
        {"no file manager", std::nullopt, false},
        {"a file manager that shows it", false, true},
        {"a file manager that refuses", true, false},
    };
    const QString file = homePath() + QStringLiteral("/Pictures/lake.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        FakeFileManager fake;
        std::unique_ptr<QDBusConnection> server;
        if (c.fileManagerRefuses) {
            fake.refuses = *c.fileManagerRefuses;
            server = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(bus_.address(), QStringLiteral("file-manager")));
            ASSERT_TRUE(server->registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                               &fake, QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(server->registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        std::optional<bool> answer;
        platform::FileViewer::activateSelecting(file, [&](bool selected) { answer = selected; });
        ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.selected);
        if (c.selected) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(fake.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        } else {
            EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(homePath() + "/Pictures")});
        }
        if (server) {
            server->unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            server->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
            server.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        }
    }
}

} // namespace

#include "FileViewerTest.moc"
