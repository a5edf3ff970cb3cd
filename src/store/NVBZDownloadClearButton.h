// The download list's "Clear" button. Adds no behaviour: the class name selects its own style sheet.
// Threads: GUI thread.
#pragma once

#include <QPushButton>

class NVBZDownloadClearButton : public QPushButton {
    Q_OBJECT
public:
    explicit NVBZDownloadClearButton(QWidget* parent = nullptr) : QPushButton(parent) {}
};
