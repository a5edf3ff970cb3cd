// What the device popovers' controllers share when their popover closes.
// Threads: GUI thread.
#pragma once

#include <QPointer>

#include <functional>

class NVTSPopoverView;
class QObject;
class QWidget;

// On the popover's close: `closed` runs first (it may delete the controller); while the
// controller lives, its content widget is taken back, so that the popover's deletion does not
// take it along, and `slot` no longer names the popover. The popover is deleted later.
void NVTSKeepContentWhenPopoverCloses(QObject* controller, NVTSPopoverView* popover, QWidget* content,
                                      QPointer<NVTSPopoverView>* slot, std::function<void()> closed);
