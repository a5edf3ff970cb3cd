// A tab widget styled by the engine's "NQUTabWidget" sheet (chosen by its class name).
// Threads: GUI thread.
#pragma once

#include <QTabWidget>

class NQUTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit NQUTabWidget(QWidget* parent = nullptr);
};
