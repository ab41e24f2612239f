#pragma once

// A one-pixel rule in the separator colour, between the parts of a screen or a sheet.

class QFrame;
class QWidget;

QFrame* separatorLine(QWidget* parent);
