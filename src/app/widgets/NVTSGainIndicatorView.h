// The gain scale of the microphone settings: the scale image with the labels "Condenser" and
// "Dynamic" under its two regions.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NVTSGainIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSGainIndicatorView(QWidget* parent = nullptr);
    ~NVTSGainIndicatorView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
