// What the device popovers' controllers share: presenting their list and taking their content
// back when the popover closes.
// Threads: GUI thread.
#pragma once

#include <QPointer>

#include <functional>

class NVTSDeviceListViewController;
class NVTSPopoverView;
class QObject;
class QWidget;

// On the popover's close: `closed` runs first (it may delete the controller); while the
// controller lives, its content widget is taken back, so that the popover's deletion does not
// take it along, and `slot` no longer names the popover. The popover is deleted later.
void NVTSKeepContentWhenPopoverCloses(QObject* controller, NVTSPopoverView* popover, QWidget* content,
                                      QPointer<NVTSPopoverView>* slot, std::function<void()> closed);

// Fills the device list anew, widens the content to the list's longest text and presents it in a
// new popover below the anchor, which `slot` then names; its close is handled as above.
void NVTSPresentDeviceListPopover(QObject* controller, NVTSDeviceListViewController* list, QWidget* content,
                                  QWidget* anchor, QPointer<NVTSPopoverView>* slot, std::function<void()> closed);
