// A separator line: the "NQUVLine" sheet gives its colour and thickness, painted as the
// widget's background.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NQUVLine : public QWidget {
    Q_OBJECT
public:
    explicit NQUVLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
