// The box around an output row's device icon and title; its sheet paints background and border.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NVTSOutputDeviceView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSOutputDeviceView(QWidget* parent = nullptr);
};
