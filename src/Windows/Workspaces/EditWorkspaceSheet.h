#pragma once

// The sheet in which a saved workspace gets a new name and other tags. It works on a copy of the
// name and tags taken from the list model's edited workspace when it opens: nothing reaches the
// workspace before Save, and Cancel or the close button drop the copy. Save passes the name as
// typed (only the test for emptiness trims it); the list model closes the sheet once the core
// has stored it, and a failure keeps the sheet open with the model's error text.
//
// A window-modal dialog, shown with open(); made afresh for every presentation.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class AsyncActionButton;
class QLineEdit;
class QPushButton;
class StyledLabel;
class SymbolButton;
class WorkspaceTagsField;

class EditWorkspaceSheet : public QDialog {
    Q_OBJECT
public:
    explicit EditWorkspaceSheet(QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const QStringList& tags() const { return tags_; }
    const QString& tagTextField() const { return tagTextField_; }

    // The tag entry's add and a chip's remove, on the working copy.
    void addTag();
    void removeTag(const QString& tag);

    QLineEdit* nameField() const { return nameField_; }
    WorkspaceTagsField* tagsField() const { return tagsField_; }
    AsyncActionButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    SymbolButton* closeButton() const { return close_; }
    QString errorText() const;

    static constexpr int kWidth = 480;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static QCoro::Task<void> saveAction(QPointer<EditWorkspaceSheet> sheet, QString name,
                                        QStringList tags);
    void setTags(const QStringList& tags);
    void updateSaveEnabled();
    void showError();

    QString name_;
    QStringList tags_;
    QString tagTextField_;
    QLineEdit* nameField_ = nullptr;
    WorkspaceTagsField* tagsField_ = nullptr;
    AsyncActionButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    SymbolButton* close_ = nullptr;
    StyledLabel* error_ = nullptr;
};
