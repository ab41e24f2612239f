#pragma once

// The small purple "Beta" capsule of a settings row. Drawn faded for users who are not beta
// testers, whose beta rows are locked. Used by SettingRow only.

#include <QWidget>

class BetaSettingTag : public QWidget {
    Q_OBJECT
public:
    explicit BetaSettingTag(bool betaTester, QWidget* parent = nullptr);

    bool betaTester() const { return betaTester_; }
    QString text() const { return text_; }
    double opacity() const { return betaTester_ ? 1.0 : 0.75; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool betaTester_;
    QString text_;
};
