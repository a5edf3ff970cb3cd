// A page of the preferences' tab widget; paints its sheet's background.
// Threads: GUI thread only.
#pragma once

#include <QWidget>

class NVTSWidgetInTab : public QWidget {
    Q_OBJECT
public:
    NVTSWidgetInTab();
};
