// The balloon in which every popover of the application is shown. Deactivating the window
// leaves it open; a click outside closes it and emits closed().
// Threads: GUI thread.
#pragma once

#include "style/widgets/BalloonPopup.h"

class QMouseEvent;

class NVTSPopoverView : public NQUBalloonPopup {
    Q_OBJECT
public:
    explicit NVTSPopoverView(QWidget* parent = nullptr);

Q_SIGNALS:
    void closed();
    void mousePressed(QMouseEvent* inMouseEvent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
