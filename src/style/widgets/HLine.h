// A separator line: the "NQUHLine" sheet gives its colour and thickness, painted as the
// widget's background.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NQUHLine : public QWidget {
    Q_OBJECT
public:
    explicit NQUHLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
