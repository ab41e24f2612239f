#pragma once

// The bar above the gallery's grid: the search field (with its clear button while it holds
// text) and one pill per category. It shows the gallery screen's search text and selected
// category and writes both back through the callbacks.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class CategoryPill;
class QAbstractButton;
class QHBoxLayout;
class QLineEdit;

class SearchAndFilterSection : public QWidget {
    Q_OBJECT
public:
    explicit SearchAndFilterSection(QWidget* parent = nullptr);

    // The screen's values; setting them does not call the callbacks back.
    void setSearchText(const QString& text);
    void setSelectedCategory(const QString& category);
    void setAvailableCategories(const QStringList& categories);

    std::function<void(const QString&)> onSearchTextChanged;
    std::function<void(const QString&)> onCategorySelected;

    QLineEdit* searchField() const { return field_; }
    QAbstractButton* clearButton() const { return clear_; }
    const std::vector<CategoryPill*>& pills() const { return pills_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildPills();

    QLineEdit* field_;
    QAbstractButton* clear_;
    QWidget* fieldRow_;
    QHBoxLayout* pillRow_;
    QStringList categories_;
    QString selected_;
    std::vector<CategoryPill*> pills_;
};
