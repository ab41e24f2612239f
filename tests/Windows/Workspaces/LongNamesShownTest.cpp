// A workspace's name wherever the Workspaces screen shows it, for names as people type them (one
// of 300 characters without a blank, emoji, accents, Arabic, Chinese and Japanese, one that
// looks like HTML): shown whole, or cut with an ellipsis on whole characters with the whole name
// one hover away; an alert wraps it. Every character is drawn with a glyph of an installed font,
// never a box.

#include "Components/ElidedLabel.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspaceInfoView.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "support/ShownText.h"
#include "support/UnusualNames.h"

#include <QGlyphRun>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace quorvane::workspaces_screen {
namespace {

using quorvane::testing::fiftyThousandUnitsWithEmoji;
using quorvane::testing::read;
using quorvane::testing::shownText;
using quorvane::testing::unusualNames;

const QString kEllipsis = QStringLiteral("\u2026");

WorkspaceData workspaceNamed(QString name) {
    return WorkspaceData("id", std::move(name), {}, 0, std::nullopt, std::nullopt, std::nullopt,
                         {});
}

// `shown` is `name` itself, or its beginning up to a whole character followed by an ellipsis.
::testing::AssertionResult wholeOrCutWithAnEllipsis(const QString& shown, const QString& name) {
    if (shown == name) {
        return ::testing::AssertionSuccess();
    }
    if (!shown.endsWith(kEllipsis) || shown.size() < 2) {
        return ::testing::AssertionFailure() << "cut without an ellipsis: " << shown.toStdString();
    }
    const QString kept = shown.chopped(kEllipsis.size());
    if (!name.startsWith(kept)) {
        return ::testing::AssertionFailure() << "not the name's beginning: " << shown.toStdString();
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    characters.setPosition(kept.size());
    if (!characters.isAtBoundary()) {
        return ::testing::AssertionFailure() << "cut inside a character: " << shown.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Whether every character of `text` finds a glyph in `font` or a font Qt falls back to.
bool everyCharacterHasAGlyph(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) {
                return false;
            }
        }
    }
    return true;
}

// The text of a word-wrapping label as it lays it out, and whether each of its lines fits the
// label's width.
::testing::AssertionResult everyLineFits(const QLabel& label) {
    QString text = label.text();
    if (label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const int width =
        label.contentsRect().width() - 2 * label.margin() - 2 * std::max(label.indent(), 0);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.naturalTextWidth() > width + 1) {
            layout.endLayout();
            return ::testing::AssertionFailure()
                   << "a line of " << line.naturalTextWidth() << " px in " << width
                   << " px: " << read(text.mid(line.textStart(), line.textLength())).toStdString();
        }
    }
    layout.endLayout();
    return ::testing::AssertionSuccess();
}

// The tooltip a hover over `view` shows, as Qt lays it out on the screen.
QLabel* hoverTip(QWidget& view) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), view.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&view, &hover);
    QLabel* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel") && window->isVisible()) {
            tip = qobject_cast<QLabel*>(window);
        }
    }
    return tip;
}

// The card's delete confirmation, laid out as it shows.
QMessageBox* openDeleteConfirmation(WorkspaceCardView& card) {
    card.showDeleteConfirmation();
    QMessageBox* alert = card.deleteConfirmation();
    if (alert) {
        alert->adjustSize();
        QCoreApplication::sendPostedEvents();
    }
    return alert;
}

class LongNamesShownTest : public WorkspacesScreenTest {};

TEST_F(LongNamesShownTest, EveryPlaceShowsTheNameWholeOrCutWhereAPersonSeesIt) {
    int n = 0;
    for (const QString& name : unusualNames()) {
        SCOPED_TRACE(name.toStdString());
        ++n;

        // The card: one line, the whole name in its tooltip.
        WorkspaceCardView card(workspaceNamed(name), {});
        card.resize(240, WorkspaceCardView::heightForCardWidth(240));
        card.show();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(wholeOrCutWithAnEllipsis(card.nameLabel()->shownText(), name));
        EXPECT_TRUE(shownText(card.toolTip(), Qt::AutoText).text.startsWith(name));
        EXPECT_FALSE(shownText(card.toolTip(), Qt::AutoText).markup);
        EXPECT_TRUE(everyCharacterHasAGlyph(name, card.nameLabel()->font()));
        // The tooltip itself keeps to the screen, wrapping the name where it must.
        QLabel* tip = hoverTip(card);
        ASSERT_NE(tip, nullptr);
        EXPECT_LE(tip->width(), card.screen()->geometry().width());
        EXPECT_TRUE(everyLineFits(*tip));
        QToolTip::hideText();
        screenshot(card, QStringLiteral("workspaces-card-unusual-name-%1").arg(n), card.size());

        // The details: the name over them on one line, the whole name one hover away.
        WorkspaceInfoView info(workspaceNamed(name));
        info.adjustSize();
        info.show();
        QCoreApplication::sendPostedEvents();
        ElidedLabel* title = info.nameLabel();
        EXPECT_LE(title->geometry().right(), info.width());
        EXPECT_TRUE(wholeOrCutWithAnEllipsis(title->shownText(), name));
        EXPECT_EQ(shownText(title->toolTip(), Qt::AutoText).text, name);
        EXPECT_TRUE(everyCharacterHasAGlyph(name, title->font()));
        screenshot(info, QStringLiteral("workspaces-info-unusual-name-%1").arg(n));

        // The current workspace's field, away from the keyboard: the name's beginning.
        model().setNameTextField(name);
        qvncore::Screenshot desktop;
        CurrentWorkspaceView current(&desktop);
        current.resize(900, 330);
        current.show();
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(current.nameField()->hasFocus());
        EXPECT_TRUE(wholeOrCutWithAnEllipsis(current.nameField()->restingText(), name));
        EXPECT_TRUE(shownText(current.nameField()->toolTip(), Qt::AutoText).text.startsWith(name));
        screenshot(current, QStringLiteral("workspaces-current-unusual-name-%1").arg(n),
                   current.size());

        // The delete alert: the name wrapped within the alert, every character of it there.
        QMessageBox* alert = openDeleteConfirmation(card);
        ASSERT_NE(alert, nullptr);
        auto* message = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(shownText(*message).text,
                  "Are you sure you want to delete '" + name + "'? This action cannot be undone.");
        EXPECT_TRUE(everyLineFits(*message));
        EXPECT_LE(alert->width(), alert->screen()->availableGeometry().width());
        screenshot(*alert, QStringLiteral("workspaces-delete-alert-unusual-name-%1").arg(n),
                   alert->size());
        closeAlerts();
    }
}

// Names of thousands of characters, as a paste or a store written by another program gives them:
// one of 5,000 characters in 200 lines, one of 50,000 with an emoji wherever a cut may fall.
QString nameOfLines() {
    QString name;
    for (int line = 1; name.size() < 5000; ++line) {
        name += QStringLiteral("Line %1 of a name\n").arg(line, 3, 10, QLatin1Char('0'));
    }
    return name.left(5000);
}

TEST_F(LongNamesShownTest, ANameOfThousandsOfCharactersIsCutInTheDeleteAlertAndTheTooltips) {
    for (const QString& name : {nameOfLines(), fiftyThousandUnitsWithEmoji()}) {
        SCOPED_TRACE(name.left(40).toStdString());
        WorkspaceCardView card(workspaceNamed(name), {});
        card.resize(240, WorkspaceCardView::heightForCardWidth(240));
        card.show();
        WorkspaceInfoView info(workspaceNamed(name));
        info.adjustSize();
        info.show();
        model().setNameTextField(name);
        qvncore::Screenshot desktop;
        CurrentWorkspaceView current(&desktop);
        current.resize(900, 330);
        current.show();
        QCoreApplication::sendPostedEvents();
        const QRect screen = card.screen()->availableGeometry();

        // Each tooltip that names the workspace begins with the name's beginning, cut on a
        // whole character, and stays within the screen.
        for (QWidget* view :
             std::initializer_list<QWidget*>{&card, info.nameLabel(), current.nameField()}) {
            SCOPED_TRACE(view->metaObject()->className());
            const QString said = shownText(view->toolTip(), Qt::AutoText).text;
            const QString shownName = said.section(QStringLiteral("\n\n"), 0, 0);
            EXPECT_NE(shownName, name);
            EXPECT_TRUE(wholeOrCutWithAnEllipsis(shownName, name));
            QLabel* tip = hoverTip(*view);
            ASSERT_NE(tip, nullptr);
            EXPECT_LE(tip->height(), screen.height());
            EXPECT_LE(tip->width(), screen.width());
            QToolTip::hideText();
        }

        // The delete alert: the name's beginning, with Delete and Cancel on the screen.
        QMessageBox* alert = openDeleteConfirmation(card);
        ASSERT_NE(alert, nullptr);
        auto* message = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(message, nullptr);
        const QString said = shownText(*message).text;
        const QString before = QStringLiteral("Are you sure you want to delete '");
        const QString after = QStringLiteral("'? This action cannot be undone.");
        ASSERT_TRUE(said.startsWith(before) && said.endsWith(after)) << said.toStdString();
        const QString shownName =
            said.mid(before.size(), said.size() - before.size() - after.size());
        EXPECT_NE(shownName, name);
        EXPECT_TRUE(wholeOrCutWithAnEllipsis(shownName, name));
        EXPECT_LE(alert->height(), screen.height());
        EXPECT_LE(alert->width(), screen.width());
        screenshot(*alert,
                   QStringLiteral("workspaces-delete-alert-name-of-%1-characters").arg(name.size()),
                   alert->size());
        closeAlerts();
    }
}

} // namespace
} // namespace quorvane::workspaces_screen
