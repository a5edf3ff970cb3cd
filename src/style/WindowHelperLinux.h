// The window helper on Linux: there is no native title bar to dress, so the helper records
// what it read from the widget's properties.
// Threads: GUI thread.
#pragma once

#include "style/WindowHelper.h"

class QWidget;

class NQUWindowHelperLinux : public NQUWindowHelperImp {
    Q_OBJECT
public:
    explicit NQUWindowHelperLinux(QWidget* widget);

    void update() override;

    int updates() const { return m_updates; }

private:
    QWidget* m_widget;
    int m_updates = 0;
};
