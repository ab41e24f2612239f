#pragma once

// A stored hotkey text drawn as a row of key caps, one per display token.

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class HotkeyDisplayView : public QWidget {
    Q_OBJECT

public:
    explicit HotkeyDisplayView(QString hotkey = {}, QWidget* parent = nullptr);

    void setHotkey(const QString& hotkey);
    const QString& hotkey() const { return hotkey_; }

    QSize sizeHint() const override;

    // The caps of `tokens` from `origin` (left edge, vertical centre); answers the row's size.
    static QSize capsSize(const std::vector<std::string>& tokens);
    static void paintCaps(QPainter& painter, QPointF origin, const std::vector<std::string>& tokens,
                          const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString hotkey_;
};
