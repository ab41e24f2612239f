#pragma once

// The card at the top of the Browser Adapters tab that says what adapters are for.

#include <QWidget>

class InfoCardView : public QWidget {
    Q_OBJECT
public:
    explicit InfoCardView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
