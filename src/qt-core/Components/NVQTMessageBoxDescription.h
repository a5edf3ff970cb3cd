// The message box's description: a label with a style-sheet class of its own.
// Threads: GUI thread.
#pragma once

#include <QLabel>

class NVQTMessageBoxDescription : public QLabel {
    Q_OBJECT
public:
    explicit NVQTMessageBoxDescription(QWidget* parent = nullptr) : QLabel(parent) {}
};
