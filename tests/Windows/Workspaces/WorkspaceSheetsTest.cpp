// The name sheet in its three modes (New, Duplicate, Save), its Return path and browser
// warning, and the Edit sheet's working copy.

#include "Components/AsyncActionButton.h"
#include "Managers/BrowserDetection.h"
#include "Windows/Workspaces/BrowserSessionWarning.h"
#include "Windows/Workspaces/EditWorkspaceSheet.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/TagChip.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "support/ScriptedFirstSaveConfirmation.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quorvane::workspaces_screen {
namespace {

using Mode = WorkspaceNameSheetMode;

// Walks through the forms of the sentence: no browser, one with "is", two joined by "and", and
// three or more with commas and a last ", and". One browser is named again at the end, while
// several become "these browsers".
TEST(BrowserSessionWarningTest, MessageNamesTheBrowsersInTheirOrder) {
    using B = BrowserType;
    const std::string tail = " part of this workspace session but currently disconnected. Tabs "
                             "from ";
    // Chrome's row goes by the name of the browser installed here: "Chromium" where that is it.
    const std::string chrome = BrowserDetection::shared().displayName(B::chrome).toStdString();
    // The names must come out in the order they went in, with no sorting: Opera stays before
    // Brave.
    const std::vector<std::pair<std::vector<B>, std::string>> cases = {
        {{}, "All browser sessions are connected."},
        {{B::safari}, "Safari is" + tail + "Safari won't be updated when saving."},
        {{B::chrome, B::edge},
         chrome + " and Edge are" + tail +
             "these browsers won't be updated "
             "when saving."},
        {{B::chrome, B::firefox, B::safari},
         chrome + ", Firefox, and Safari are" + tail +
             "these browsers won't be updated when saving."},
        {{B::chrome, B::opera, B::brave, B::safari},
         chrome + ", Opera, Brave, and Safari are" + tail +
             "these browsers won't be updated when saving."},
    };
    for (const auto& [browsers, message] : cases) {
        EXPECT_EQ(BrowserSessionWarning::buildWarningMessage(browsers).toStdString(), message);
    }
}

class WorkspaceSheetsTest : public WorkspacesScreenTest {
protected:
    // Lists the names in the model's order, so one comparison checks which workspaces exist, how
    // many and in what order.
    static std::vector<QString> savedNames() {
        std::vector<QString> out;
        for (const auto& w : model().workspaces()) {
            out.push_back(w.name);
        }
        return out;
    }
    // Clears the field first, because the Duplicate sheet opens with a name already in it. The
    // text then goes in as key presses, as it would from a person.
    static void type(WorkspaceNameSheet& sheet, const QString& text) {
        sheet.nameField()->clear();
        QTest::keyClicks(sheet.nameField(), text);
    }
};

TEST_F(WorkspaceSheetsTest, EachModeHasItsTextsDefaultNameAndPlaceholder) {
    // The name must be set before the sheets are made, since the Duplicate sheet takes "Copy of
    // Desk" from it.
    WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) { w.name = "Desk"; });
    struct Case {
        std::unique_ptr<WorkspaceNameSheet> sheet;
        QString title, subtitle, confirm, success, name, placeholder;
        int sound;
        bool enabled;
    };
    // A plain array and not a vector, because a vector would have to copy the cases out of its
    // initializer list and a unique_ptr cannot be copied. The sheets have no parent, so these
    // pointers own them.
    Case cases[] = {
        {std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::newWorkspaceSheet(nullptr)),
         "Create a new workspace", "Create a new workspace from a clear desktop", "Create",
         "Created", "", "Untitled Workspace", 27, false},
        {std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::copyWorkspaceSheet(nullptr)),
         "Duplicate", "Create a copy of the current workspace and save it under a new name",
         "Duplicate", "Saved As New", "Copy of Desk", "Copy of Desk", 45, true},
        {std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::saveWorkspaceSheet(nullptr)),
         "Save workspace", "Give your workspace a name to save it", "Save", "Saved", "",
         "Untitled Workspace", 44, false},
    };
    for (auto& c : cases) {
        WorkspaceNameSheet& sheet = *c.sheet;
        EXPECT_EQ(sheet.title(), c.title);
        EXPECT_EQ(sheet.subtitle(), c.subtitle);
        EXPECT_EQ(sheet.confirmTitle(), c.confirm);
        EXPECT_EQ(sheet.successMessage(), c.success);
        EXPECT_EQ(sheet.successSound(), c.sound);
        EXPECT_EQ(sheet.name(), c.name);
        EXPECT_EQ(sheet.nameField()->placeholderText(), c.placeholder);
        // A sheet that opens with an empty name has its button off, although it shows a
        // placeholder: the placeholder is not taken as a name.
        EXPECT_EQ(!sheet.confirmButton()->isDisabled(), c.enabled) << c.title.toStdString();
    }
    screenshot(*cases[0].sheet, "workspaces-sheet-new");
    screenshot(*cases[1].sheet, "workspaces-sheet-copy");

    // Blanks keep the confirm button off; one visible character turns it on.
    WorkspaceNameSheet& save = *cases[2].sheet;
    type(save, "  \t ");
    EXPECT_TRUE(save.confirmButton()->isDisabled());
    type(save, "x");
    EXPECT_FALSE(save.confirmButton()->isDisabled());

    // The focus follows a moment after opening.
    save.show();
    advance(0.1);
    // Asks the sheet for its own focus widget, not the application, so the answer does not depend
    // on the sheet's window being active.
    EXPECT_EQ(save.focusWidget(), save.nameField());
}

TEST_F(WorkspaceSheetsTest, NewCreatesWithoutConfirmationThenSoundsAndCloses) {
    auto sheet =
        std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::newWorkspaceSheet(nullptr));
    sheet->show();
    type(*sheet, "Fresh");
    sheet->confirmButton()->press();
    // The button shows loading as soon as it is pressed, while the work itself waits in the queue
    // until the next line runs it.
    EXPECT_EQ(sheet->confirmButton()->state(), AsyncButtonState::loading);
    runUntilIdle();
    EXPECT_EQ(savedNames(), std::vector<QString>{"Fresh"});
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    // Neither a scripted confirmation nor firstSaveDone() is set up in this test, so the one sound
    // and the saved name also show that New went through without a question.
    EXPECT_EQ(sounds(), std::vector{explorerSound(27)});
}

TEST_F(WorkspaceSheetsTest, ADeclinedFirstSaveKeepsTheSheetAndItsText) {
    // Put in place before the save starts, so that the question comes here and the test can choose
    // when and how to answer it.
    auto& confirmation = quorvane::testing::ScriptedFirstSaveConfirmation::install();
    auto sheet =
        std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::saveWorkspaceSheet(nullptr));
    sheet->show();
    type(*sheet, "Mine");
    sheet->confirmButton()->press();
    runUntilIdle();
    // The save stands still until the answer comes. Only a waiting question can be answered, so
    // the test stops here if there is none.
    ASSERT_TRUE(confirmation.isWaiting());
    confirmation.answer(false);
    runUntilIdle();
    // Back to idle and not to the error state: a person who declines has not met a failure and can
    // press the button again straight away.
    EXPECT_EQ(sheet->confirmButton()->state(), AsyncButtonState::idle);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->name(), "Mine");
    EXPECT_TRUE(model().workspaces().empty());
    EXPECT_TRUE(sounds().empty());
}

TEST_F(WorkspaceSheetsTest, ReturnTrimsAndStartsOneSaveWhateverIsPressedMeanwhile) {
    // With the first save marked as done, no question comes between the Return and the save.
    firstSaveDone();
    auto sheet =
        std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::saveWorkspaceSheet(nullptr));
    sheet->show();
    type(*sheet, "  Trimmed  ");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    // The sheet is busy before any queued work has run. That early mark is what turns away the
    // presses that follow.
    EXPECT_TRUE(sheet->isBusy());
    // More presses while the save runs: the field, the sheet's Return, the button.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    sheet->confirmButton()->press();
    runUntilIdle();
    // The name is saved without the blanks around it, and only one workspace exists after four
    // presses.
    EXPECT_EQ(savedNames(), std::vector<QString>{"Trimmed"});
    EXPECT_EQ(model().nameTextField(), "Trimmed");
    EXPECT_FALSE(sheet->isVisible());
    const auto played = sounds();
    EXPECT_EQ(std::count(played.begin(), played.end(), explorerSound(44)), 1);

    // A blank name: Return starts nothing.
    auto blank =
        std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::saveWorkspaceSheet(nullptr));
    blank->show();
    type(*blank, "   ");
    QTest::keyClick(blank->nameField(), Qt::Key_Return);
    runUntilIdle();
    // The one workspace is still the trimmed one from above, so nothing was added.
    EXPECT_EQ(model().workspaces().size(), 1u);
    EXPECT_TRUE(blank->isVisible());
}

// Return presses the focused button: on Cancel it cancels, on the confirm button it creates
// once, in the field it creates once.
TEST_F(WorkspaceSheetsTest, ReturnPressesTheFocusedButton) {
    enum class Focus { cancel, confirm, field };
    struct Case {
        const char* name;
        Focus focus;
        bool saves;
    };
    const std::vector<Case> cases = {
        {"Cancel", Focus::cancel, false},
        {"confirm", Focus::confirm, true},
        {"field", Focus::field, true},
    };
    // The store is kept from case to case, so this counts up: 0 after Cancel, 1 after the confirm
    // button and 2 after the field.
    size_t saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet =
            std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::newWorkspaceSheet(nullptr));
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        // Lets the sheet's own delayed focus on the name field happen first. Coming later, it
        // could take the focus from the button under test.
        advance(0.1);
        type(*sheet, QString("Named by ") + c.name);
        // The casts give the three branches one common type, which the conditional operator needs.
        QWidget* focus = c.focus == Focus::cancel    ? static_cast<QWidget*>(sheet->cancelButton())
                         : c.focus == Focus::confirm ? static_cast<QWidget*>(sheet->confirmButton())
                                                     : static_cast<QWidget*>(sheet->nameField());
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focus);
        // Cleared just before the key, so the list compared below holds only what Return caused.
        AudioPlayer::clearPlayedSounds();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        runUntilIdle();
        saved += c.saves ? 1 : 0;
        EXPECT_EQ(model().workspaces().size(), saved);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), c.saves ? QDialog::Accepted : QDialog::Rejected);
        // The whole list is compared, so a Return that reached both the focused button and the
        // sheet, and made two sounds, would fail here.
        EXPECT_EQ(sounds(),
                  c.saves ? std::vector{explorerSound(27)} : std::vector<AudioPlayer::Request>{});
    }
}

// A sheet has the height its content needs and no other, so the window manager offers no
// resizing (and draws no resize handle under it); the Edit sheet grows to show its error.
TEST_F(WorkspaceSheetsTest, SheetsHaveTheirContentsHeightAndNoOther) {
    WorkspaceManager::updateCurrentWorkspace([](qvncore::Workspace& w) { w.name = "Desk"; });
    std::vector<std::unique_ptr<QDialog>> sheets;
    sheets.emplace_back(WorkspaceNameSheet::newWorkspaceSheet(nullptr));
    sheets.emplace_back(WorkspaceNameSheet::copyWorkspaceSheet(nullptr));
    sheets.emplace_back(WorkspaceNameSheet::saveWorkspaceSheet(nullptr));
    // The Edit sheet must stay last, because the code below takes it from the back of the list and
    // casts it to its own type.
    sheets.emplace_back(std::make_unique<EditWorkspaceSheet>());
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet->windowTitle().toStdString());
        sheet->show();
        // Pending layout events are delivered first, so the sizes compared are the settled ones.
        QCoreApplication::sendPostedEvents();
        // Equal smallest and largest sizes are how a window is fixed, and that fixed height must
        // be the one the layout asks for at the sheet's width.
        EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
        EXPECT_EQ(sheet->height(), sheet->layout()->totalHeightForWidth(sheet->width()));
    }
    auto* edit = static_cast<EditWorkspaceSheet*>(sheets.back().get());
    const int before = edit->height();
    // The error is set on the model and not on the sheet, which has to notice it, make room and
    // fix its size anew.
    model().setEditErrorMessage("A workspace with this name already exists.");
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(edit->height(), before) << "room for the error";
    EXPECT_EQ(edit->minimumSize(), edit->maximumSize());
}

TEST_F(WorkspaceSheetsTest, AFailedSaveKeepsTheSheetOpenWithoutSuccess) {
    firstSaveDone();
    // Locked before the press, so the save cannot get in even at its first attempt.
    sqlite3* other = lockDatabase();
    auto sheet =
        std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::saveWorkspaceSheet(nullptr));
    sheet->show();
    type(*sheet, "Blocked");
    sheet->confirmButton()->press();
    // The lock stays on until the save has given up. Released sooner, it could let a later attempt
    // succeed.
    waitOutTheStore();
    unlock(other);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->name(), "Blocked");
    // A failed save shows as an error on the button, unlike a declined one, which goes straight to
    // idle.
    EXPECT_EQ(sheet->confirmButton()->state(), AsyncButtonState::error);
    const auto played = sounds();
    EXPECT_EQ(std::count(played.begin(), played.end(), explorerSound(44)), 0);
    // The error passes by itself: after 1.3 s the button is idle again and the typed name can be
    // saved once more.
    advance(1.3);
    EXPECT_EQ(sheet->confirmButton()->state(), AsyncButtonState::idle);
}

TEST_F(WorkspaceSheetsTest, DisconnectedBrowsersAskFirstAndAnywayCopiesWithTheTypedName) {
    firstSaveDone();
    saveWorkspace("Desk");
    // Replaces the source of disconnected browsers with a fixed answer, so that the warning comes
    // whatever browsers run on this machine.
    BrowserSessionWarning::setSource([] { return std::vector{BrowserType::safari}; });
    auto sheet =
        std::unique_ptr<WorkspaceNameSheet>(WorkspaceNameSheet::copyWorkspaceSheet(nullptr));
    sheet->show();
    type(*sheet, "Desk copy ");
    sheet->confirmButton()->press();
    runUntilIdle();
    QMessageBox* warning = sheet->browserWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), "Some Browser Tabs Won't Be Saved");
    EXPECT_EQ(warning->informativeText(), sheet->buildWarningMessage());
    EXPECT_TRUE(warning->informativeText().startsWith("Safari is part"));
    // The button rests while the warning is open. Were it still loading, the second press below,
    // after the cancel, would do nothing.
    EXPECT_EQ(sheet->confirmButton()->state(), AsyncButtonState::idle);
    screenshot(*warning, "workspaces-browser-warning");

    // Cancel: the sheet stays with its text.
    alertButton(warning, "Cancel")->click();
    runUntilIdle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(savedNames(), std::vector<QString>{"Desk"});

    // A cancelled warning is not remembered: the next press asks again. The new warning is fetched
    // from the sheet, as the old pointer belongs to the one already closed.
    sheet->confirmButton()->press();
    runUntilIdle();
    ASSERT_NE(sheet->browserWarning(), nullptr);
    QAbstractButton* anyway = alertButton(sheet->browserWarning(), "Duplicate Anyway");
    ASSERT_NE(anyway, nullptr);
    anyway->click();
    runUntilIdle();
    // The copy has the typed name without its trailing blank, and the original stays in place
    // before it.
    EXPECT_EQ(savedNames(), (std::vector<QString>{"Desk", "Desk copy"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sounds().back(), explorerSound(45));
}

TEST_F(WorkspaceSheetsTest, EditWorksOnACopyAndPassesTheNameAsTyped) {
    const std::string id = saveWorkspace("Original", {"a", "b"});
    saveWorkspace("Current");
    // Held by value, so it does not change or dangle when the model's list is changed later.
    const WorkspaceData original =
        *std::find_if(model().workspaces().begin(), model().workspaces().end(),
                      [&](const WorkspaceData& w) { return w.id == id; });

    // Nothing being edited: empty fields, Save off.
    {
        EditWorkspaceSheet empty;
        EXPECT_EQ(empty.name(), "");
        EXPECT_TRUE(empty.saveButton()->isDisabled());
    }

    model().startEditingWorkspace(original);
    // The sheet is made after the edit has started, because it takes its name and tags from the
    // workspace the model is then editing.
    auto sheet = std::make_unique<EditWorkspaceSheet>();
    sheet->show();
    EXPECT_EQ(sheet->nameField()->text(), "Original");
    EXPECT_EQ(sheet->tags(), (QStringList{"a", "b"}));
    screenshot(*sheet, "workspaces-sheet-edit");

    // Tags: trimmed, once, other letter case separate; removal only from the copy.
    QLineEdit* entry = sheet->tagsField()->entryField();
    QTest::keyClicks(entry, "  c  ");
    QTest::keyClick(entry, Qt::Key_Return);
    // The same tag a second time is refused and its text stays in the field. That is why the field
    // is cleared by hand before "C" is typed.
    QTest::keyClicks(entry, "c");
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(entry->text(), "c");
    entry->clear();
    QTest::keyClicks(entry, "C");
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(sheet->tags(), (QStringList{"a", "b", "c", "C"}));
    QTest::mouseClick(sheet->tagsField()->chips()[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->tags(), (QStringList{"b", "c", "C"}));
    // Two sounds for the tags added, "c" and "C", and one for the removal. The refused tag made
    // none.
    EXPECT_EQ(sounds(), (std::vector{explorerSound(1), explorerSound(1), explorerSound(41)}));
    // The saved workspace, first in the list, still has its two tags: so far only the sheet's copy
    // has changed.
    EXPECT_EQ(model().workspaces().front().tags, (QStringList{"a", "b"}));

    // Return in the name only sounds.
    sheet->nameField()->clear();
    QTest::keyClicks(sheet->nameField(), "   ");
    // A name of blanks alone keeps Save off, although a name may have blanks around it.
    EXPECT_TRUE(sheet->saveButton()->isDisabled());
    sheet->nameField()->clear();
    QTest::keyClicks(sheet->nameField(), " Renamed ");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(sounds().back(), explorerSound(42));
    // The dialog is still active, so Return in the name field has not saved. That differs from the
    // name sheet, where it does.
    EXPECT_TRUE(model().isEditWorkspaceDialogActive());

    sheet->saveButton()->press();
    runUntilIdle();
    // The blanks around the name are kept here, while the name sheet trims them.
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->name, " Renamed ");
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->tags, (std::vector<std::string>{"b", "c", "C"}));
    EXPECT_FALSE(model().isEditWorkspaceDialogActive());
    EXPECT_EQ(sounds().back(), explorerSound(44));
}

TEST_F(WorkspaceSheetsTest, ReturnPressesTheEditSheetsFocusedButton) {
    const std::string id = saveWorkspace("Kept");
    struct Case {
        const char* name;
        bool onSave;
    };
    // Cancel goes first because it leaves the name as it was, so both rounds start from "Kept" and
    // the last one alone renames it.
    for (const Case& c : {Case{"Cancel", false}, Case{"Save", true}}) {
        SCOPED_TRACE(c.name);
        model().startEditingWorkspace(model().workspaces().front());
        EditWorkspaceSheet sheet;
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        sheet.nameField()->clear();
        QTest::keyClicks(sheet.nameField(), QString("Renamed by ") + c.name);
        QWidget* button = c.onSave ? static_cast<QWidget*>(sheet.saveButton())
                                   : static_cast<QWidget*>(sheet.cancelButton());
        // The focus is moved to the button after the typing, so that Return reaches the button and
        // not the name field.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        runUntilIdle();
        EXPECT_FALSE(model().isEditWorkspaceDialogActive());
        EXPECT_EQ(WorkspaceManager::getWorkspace(id)->name, c.onSave ? "Renamed by Save" : "Kept");
    }
}

TEST_F(WorkspaceSheetsTest, CancelledEditsNeverReturn) {
    const std::string id = saveWorkspace("Kept", {"x"});
    saveWorkspace("Current");
    // A copy of the record as it was saved. The same one starts both edits, so any difference in
    // the second sheet would have to come from the first.
    WorkspaceData kept = model().workspaces().front();
    model().startEditingWorkspace(kept);
    {
        EditWorkspaceSheet sheet;
        sheet.nameField()->clear();
        QTest::keyClicks(sheet.nameField(), "Changed");
        QTest::mouseClick(sheet.tagsField()->chips()[0]->removeButton(), Qt::LeftButton);
        // Cancelled with both a new name and a removed tag pending. The block then ends and takes
        // the sheet with it.
        sheet.cancelButton()->click();
    }
    EXPECT_FALSE(model().isEditWorkspaceDialogActive());
    EXPECT_EQ(WorkspaceManager::getWorkspace(id)->name, "Kept");
    model().startEditingWorkspace(kept);
    // A fresh sheet for the same workspace shows the saved name and the tag again, so the model
    // kept nothing of the dropped changes.
    EditWorkspaceSheet again;
    EXPECT_EQ(again.name(), "Kept");
    EXPECT_EQ(again.tags(), QStringList{"x"});
}

} // namespace
} // namespace quorvane::workspaces_screen
