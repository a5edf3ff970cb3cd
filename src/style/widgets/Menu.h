// A menu that re-applies its sheet whenever the style engine rebuilds its variables.
// Threads: GUI thread.
#pragma once

#include <QMenu>

class NQUMenu : public QMenu {
    Q_OBJECT
public:
    explicit NQUMenu(QWidget* parent = nullptr);

protected Q_SLOTS:
    void onRepolish();
};
