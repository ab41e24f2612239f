#pragma once

// The read-only details of one saved workspace, shown in the popover of its card: the screenshot
// and name, then labelled rows (InfoRow) with its tags, dates, times opened and identifier, with
// a button that copies the whole identifier.

#include "ExplorerTabs/WorkspaceData.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class ElidedLabel;
class QLabel;
class SymbolButton;
class WorkspaceThumbnailView;

// A label of fixed width ("Created:") beside a value view that takes the rest of the width.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(QString label, QWidget* content, QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    QWidget* content() const { return content_; }

    static constexpr int kLabelWidth = 100;

private:
    QString label_;
    QWidget* content_;
};

class WorkspaceInfoView : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInfoView(const WorkspaceData& workspace, QWidget* parent = nullptr);

    // The identifier as shown: its first 16 characters, then "..." whatever its length.
    static QString truncatedId(const std::string& id);
    // A date as the rows show it: medium date, short time, in the user's locale and time zone.
    static QString formattedDate(const QDateTime& date);

    const std::vector<InfoRow*>& rows() const { return rows_; }
    SymbolButton* copyButton() const { return copyButton_; }
    // The name over the details, one line.
    ElidedLabel* nameLabel() const { return name_; }
    WorkspaceThumbnailView* thumbnail() const { return thumbnail_; }
    // Puts the whole identifier on the clipboard, replacing what it held.
    void copyId();

    static constexpr int kWidth = 500;

private:
    WorkspaceData workspace_;
    std::vector<InfoRow*> rows_;
    SymbolButton* copyButton_ = nullptr;
    ElidedLabel* name_ = nullptr;
    WorkspaceThumbnailView* thumbnail_ = nullptr;
};
