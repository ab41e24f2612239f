#pragma once

// The tag editor of a workspace: its tags as removable chips in wrapping rows (4 points apart),
// followed by a small "Add tag" entry capsule that wraps like a chip. It changes no tags itself:
// Return in the entry (or its return button, shown while the entry holds any text) asks the
// owner to add the entry's text, and a chip's remove button asks it to remove that chip's tag.
// The entry's text is the owner's too: it is shown through setTagText() and every edit is
// reported through `onTagTextEdited`.
//
// A text longer than a tag may be (a paste of thousands of characters) is cut on a whole
// character, and a note under the tags says so until the next edit.
//
// Chips are identified by their tag: setTags() keeps the chips of tags still present (and their
// hover), so the lists handed in hold each tag once.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class FlowLayout;
class QLabel;
class QLineEdit;
class SymbolButton;
class TagChip;

class WorkspaceTagsField : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString&)> onTagTextEdited;
        std::function<void()> onAddTag;
        std::function<void(const QString&)> onRemoveTag;
    };

    WorkspaceTagsField(QStringList tags, QString tagText, Actions actions,
                       QWidget* parent = nullptr);

    const QStringList& tags() const { return tags_; }
    void setTags(const QStringList& tags);
    QString tagText() const;
    void setTagText(const QString& text);

    const std::vector<TagChip*>& chips() const { return chips_; }
    QLineEdit* entryField() const { return entry_; }
    QWidget* entryCapsule() const { return capsule_; }
    // Shown only while the entry holds text.
    SymbolButton* returnButton() const { return returnButton_; }
    // Shown while the entry holds a text that was cut to kMaxTagLength.
    QLabel* shortenedNote() const { return shortenedNote_; }

    static constexpr int kSpacing = 4;
    // In UTF-16 units: what the entry has always taken (Qt's default), so every stored tag fits.
    static constexpr int kMaxTagLength = 32767;

private:
    void rebuildChips();
    void updateReturnButton();
    void takeEdit(const QString& text);

    QStringList tags_;
    Actions actions_;
    QWidget* chipsArea_ = nullptr;
    FlowLayout* flow_ = nullptr;
    std::vector<TagChip*> chips_;
    QWidget* capsule_ = nullptr;
    QLineEdit* entry_ = nullptr;
    SymbolButton* returnButton_ = nullptr;
    QLabel* shortenedNote_ = nullptr;
};
