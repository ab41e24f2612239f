/*
 * Checks the message box made from a set of validation errors: its text for none, one or several,
 * its single button, its plain-text labels and its modal run. Three tests inspect the box that
 * makeAlert returns. The last calls show(), which blocks until the box is closed, so an event
 * filter that closes it must be installed on the application first.
 */
#include "Components/ValidationErrorAlert.h"
#include "ComponentTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <string>

using quorvane::testing::ComponentTest;
using qvncore::Validation;
using qvncore::WorkspaceSetting;

namespace {

class ValidationErrorAlertTest : public ComponentTest {};

// Takes settings as numbers, so a test can use ones such as 5 and 7, which the alert lists as
// unknown.
Validation validationOf(std::initializer_list<std::pair<int, std::string>> entries) {
    Validation validation;
    for (const auto& [setting, message] : entries) {
        validation.emplace(static_cast<WorkspaceSetting>(setting), message);
    }
    return validation;
}

// A single error stands without a bullet, while several get one bulleted line each. Setting 5 is
// given before 0 but expected after it, so the order comes from the setting and not from
// insertion. The bytes FF and FE each become one U+FFFD; that literal is split because a hex
// escape would swallow the digits c and d after it.
TEST_F(ValidationErrorAlertTest, InformativeTextByNumberOfErrors) {
    const struct {
        std::string name;
        Validation validation;
        QString expected;
    } cases[] = {
        {"none", Validation(), "An unknown error occurred."},
        {"one", Validation(WorkspaceSetting::dimLevel, "Must be between 0 and 100."),
         "Dimmer Level: Must be between 0 and 100."},
        {"unknown setting keeps its message", validationOf({{7, "Too loud."}}),
         "Unknown Setting: Too loud."},
        {"several, in setting order", validationOf({{5, "Bad."}, {0, "Too high."}}),
         QString::fromUtf8("\u2022 Dimmer Level: Too high.\n\u2022 Unknown Setting: Bad.")},
        {"invalid UTF-8 is repaired, not dropped",
         validationOf({{0, "ab\xff\xfe"
                           "cd"}}),
         QString::fromUtf8("Dimmer Level: ab\uFFFD\uFFFDcd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alert = ValidationErrorAlert::makeAlert(c.validation, "Validation Error");
        EXPECT_EQ(alert->informativeText(), c.expected);
        EXPECT_EQ(alert->text(), "Validation Error");
    }
}

TEST_F(ValidationErrorAlertTest, IsAWarningWithOneOkButton) {
    const auto alert = ValidationErrorAlert::makeAlert(
        Validation(WorkspaceSetting::dimLevel, "Must be between 0 and 100."), "Validation Error");
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    saveScreenshot(*alert, "ValidationErrorAlert");
}

TEST_F(ValidationErrorAlertTest, MessagesAreShownAsPlainText) {
    const auto alert = ValidationErrorAlert::makeAlert(
        Validation(WorkspaceSetting::dimLevel, "<b>bold</b> & <i>more</i>"), "<b>Title</b>");
    // Picks out the labels that carry this test's text, as the box may hold others. With Qt's
    // default format the tags would be taken as markup.
    for (auto* label : alert->findChildren<QLabel*>()) {
        if (label->text().contains("bold") || label->text().contains("Title")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

// Closes each message box as soon as it is shown, remembering what it said.
class AlertCloser : public QObject {
public:
    QStringList seen;

protected:
    // Installed on the application, it sees events of all its objects, so it has to pick out
    // message boxes. The click is queued and so runs later from the event loop, not in the middle
    // of the show event. Returning false lets every event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                seen << box->text() + "|" + box->informativeText();
                QMetaObject::invokeMethod(box->buttons().front(), "click", Qt::QueuedConnection);
            }
        }
        return false;
    }
};

TEST_F(ValidationErrorAlertTest, ShowRunsModallyUntilTheUserCloses) {
    AlertCloser closer;
    qApp->installEventFilter(&closer);
    ValidationErrorAlert::show(Validation(WorkspaceSetting::dimLevel, "Too high."),
                               "Validation Error");
    qApp->removeEventFilter(&closer);
    EXPECT_EQ(closer.seen, QStringList{"Validation Error|Dimmer Level: Too high."});
}

} // namespace
