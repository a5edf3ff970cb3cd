// The message box's headline: a label with a style-sheet class of its own.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVQTMessageBoxHeadline : public QLabel {
    Q_OBJECT
public:
    explicit NVQTMessageBoxHeadline(QWidget* parent = nullptr) : QLabel(parent) {}
};
