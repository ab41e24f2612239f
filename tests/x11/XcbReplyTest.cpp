// Replies and X errors on a real server: an error is logged by its name and the request that
// caused it; a vanished window (the race of reading another client's window) only at debug
// level; a connection's queued errors are read and logged, not left to pile up.

#include "platform/x11/XcbReply.h"

#include <xcb/composite.h>

#include "support/X11TestSupport.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvane::testing::x11;
using namespace platform::x11;

namespace {

struct Logged {
    QtMsgType type;
    std::string text;
};

std::vector<Logged>* logged = nullptr;

void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (logged != nullptr) {
        logged->push_back({type, message.toStdString()});
    }
}

class XcbReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = xcb_connect(testDisplay().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        logged = &lines_;
        previous_ = qInstallMessageHandler(record);
        QLoggingCategory::setFilterRules("quorvane.x11.debug=true");
    }
    void TearDown() override {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        logged = nullptr;
        xcb_disconnect(connection_);
    }

    // A window id of this connection that names no window.
    xcb_window_t noWindow() { return xcb_generate_id(connection_); }

    xcb_connection_t* connection_ = nullptr;
    std::vector<Logged> lines_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(XcbReplyTest, ErrorsAreLoggedByNameAndAVanishedWindowOnlyAtDebugLevel) {
    const xcb_window_t gone = noWindow();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // Silent unless the rules enable it.
    QLoggingCategory::setFilterRules("quorvane.x11.debug=false");
    EXPECT_FALSE(takeReply(connection_, xcb_get_geometry_reply, xcb_get_geometry(connection_, gone),
                           "X11 test", "reading the geometry", gone));
    EXPECT_TRUE(lines_.empty());
    QLoggingCategory::setFilterRules("quorvane.x11.debug=true");
    // A vanished window, and an atom that does not exist on a window that does.
    const auto vanished =
        takeReply(connection_, xcb_get_property_reply,
                  xcb_get_property(connection_, 0, gone, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 16),
                  "X11 test", "reading the title", gone);
    const auto badAtom =
        takeReply(connection_, xcb_get_property_reply,
                  xcb_get_property(connection_, 0, screen->root, 0x7ffffff, XCB_ATOM_STRING, 0, 16),
                  "X11 test", "reading a property", screen->root);
    EXPECT_FALSE(vanished);
    EXPECT_FALSE(badAtom);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].type, QtDebugMsg);
    EXPECT_NE(lines_[0].text.find("X11 test: reading the title for 0x"), std::string::npos)
        << lines_[0].text;
    EXPECT_NE(lines_[0].text.find("failed: BadWindow (GetProperty)"), std::string::npos)
        << lines_[0].text;
    EXPECT_EQ(lines_[1].type, QtInfoMsg);
    EXPECT_NE(lines_[1].text.find("failed: BadAtom (GetProperty)"), std::string::npos)
        << lines_[1].text;

    // A checked request.
    lines_.clear();
    EXPECT_FALSE(checkRequest(connection_, xcb_map_window_checked(connection_, gone), "X11 test",
                              "showing a window", gone));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].text.find("BadWindow (MapWindow)"), std::string::npos) << lines_[0].text;
}

TEST_F(XcbReplyTest, ErrorsOfUncheckedRequestsAreReadOffTheQueueAndLogged) {
    const xcb_window_t gone = noWindow();
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, gone, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The round trip brings the error in ahead of its reply.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    EXPECT_TRUE(drainConnection(connection_, "X11 test"));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].text.find("X11 test: X error BadWindow (ConfigureWindow)"),
              std::string::npos)
        << lines_[0].text;
    EXPECT_EQ(xcb_poll_for_queued_event(connection_), nullptr);
}

TEST_F(XcbReplyTest, NamesOfErrorsAndRequestsTheTablesDoNotKnow) {
    EXPECT_EQ(errorName(connection_, XCB_ACCESS), "BadAccess");
    EXPECT_EQ(requestName(connection_, XCB_GRAB_KEY, 0), "GrabKey");
    // 127 is NoOperation; 120 is no core request.
    EXPECT_EQ(requestName(connection_, 127, 0), "NoOperation");
    EXPECT_EQ(requestName(connection_, 120, 3), "request 120.3");
    // An extension's request carries its name when the server has it.
    const xcb_query_extension_reply_t* composite =
        xcb_get_extension_data(connection_, &xcb_composite_id);
    if (composite != nullptr && composite->present != 0) {
        EXPECT_EQ(requestName(connection_, composite->major_opcode, 2), "Composite 2");
    }
}

} // namespace
