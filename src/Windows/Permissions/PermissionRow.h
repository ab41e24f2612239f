#pragma once

// One permission on the permissions screen: an icon tile in the permission's gradient, its name
// and what it is used for, and its state: a green check with "Granted", or a red cross with
// "Required" and a button that runs the row's action.

#include "Components/DesignSystem/SystemColor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class StyledLabel;
class SymbolView;

class PermissionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 16;
    static constexpr int kIconTileEdge = 40;

    PermissionRow(QString icon, std::vector<SystemColor> iconGradient, QString title,
                  QString description, bool status, std::function<void()> action,
                  QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    bool status() const { return status_; }
    void setStatus(bool granted);

    // "Granted" or "Required".
    QString statusText() const;
    // "checkmark.circle.fill" or "xmark.circle.fill".
    QString statusSymbol() const;
    // Shown only while the permission is missing.
    QPushButton* actionButton() const { return button_; }
    QWidget* iconTile() const { return iconTile_; }
    StyledLabel* descriptionLabel() const { return descriptionLabel_; }

private:
    QString title_;
    QString description_;
    bool status_ = false;
    QWidget* iconTile_ = nullptr;
    StyledLabel* descriptionLabel_ = nullptr;
    SymbolView* statusMark_ = nullptr;
    StyledLabel* statusLabel_ = nullptr;
    QPushButton* button_ = nullptr;
};
