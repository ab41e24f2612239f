#pragma once

// The icon colours of the panel buttons.

#include <QColor>

enum class ButtonStyle : int {
    normal = 0,
    disconnected = 3,
};

QColor iconColor(ButtonStyle style);
