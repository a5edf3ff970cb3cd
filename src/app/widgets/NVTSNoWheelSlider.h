// A slider that leaves the mouse wheel to the enclosing view.
// Threads: GUI thread.
#pragma once

#include <QSlider>

class NVTSNoWheelSlider : public QSlider {
    Q_OBJECT
public:
    explicit NVTSNoWheelSlider(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
