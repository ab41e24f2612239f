#pragma once

// The tag editor of a workspace: its tags as removable chips in wrapping rows (4 points apart),
// followed by a small "Add tag" entry capsule that wraps like a chip. It changes no tags itself:
// Return in the entry (or its return button, shown while the entry holds any text) asks the
// owner to add the entry's text, and a chip's remove button asks it to remove that chip's tag.
// The entry's text is the owner's too: it is shown through setTagText() and every edit is
// reported through `onTagTextEdited`.
//
// Chips are identified by their tag: setTags() keeps the chips of tags still present (and their
// hover), so the lists handed in hold each tag once.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class FlowLayout;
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

    static constexpr int kSpacing = 4;

private:
    void rebuildChips();
    void updateReturnButton();

    QStringList tags_;
    Actions actions_;
    FlowLayout* flow_ = nullptr;
    std::vector<TagChip*> chips_;
    QWidget* capsule_ = nullptr;
    QLineEdit* entry_ = nullptr;
    SymbolButton* returnButton_ = nullptr;
};
