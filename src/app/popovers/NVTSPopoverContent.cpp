/*
 * Shows a controller's long-lived content in a short-lived popover. Presenting refreshes and
 * measures the list, creates the popover and stores it in the controller's slot, then installs the
 * close handler that separates the two again.
 */
#include "app/popovers/NVTSPopoverContent.h"
#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/widgets/NVTSPopoverView.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QWidget>

void NVTSKeepContentWhenPopoverCloses(QObject* controller, NVTSPopoverView* popover, QWidget* content,
                                      QPointer<NVTSPopoverView>* slot, std::function<void()> closed)
{
    // With the controller as context the connection ends when the controller is destroyed, so a
    // later close does not run this.
    NVQTSafeConnect::SafeConnect(popover, &NVTSPopoverView::closed, controller,
                                 [controller, popover, content, slot, closed = std::move(closed)] {
                                     // Taken before closed() runs, because the content and the
                                     // slot belong to the controller and may be touched afterwards
                                     // only if it still exists.
                                     QPointer<QObject> self(controller);
                                     closed();
                                     if (self) {
                                         content->hide();
                                         content->setParent(nullptr);
                                         // A newer popover may have been stored in the meantime;
                                         // its entry is kept.
                                         if (*slot == popover)
                                             *slot = nullptr;
                                     }
                                     popover->deleteLater();
                                 });
}

void NVTSPresentDeviceListPopover(QObject* controller, NVTSDeviceListViewController* list, QWidget* content,
                                  QWidget* anchor, QPointer<NVTSPopoverView>* slot, std::function<void()> closed)
{
    // The refresh comes first, as the width is measured from the list's current texts. A longest
    // text of 240 pixels gives a minimum width of 320.
    list->updateUI();
    content->setMinimumWidth(list->getMaxTextWidth() + 80);
    auto* popover = new NVTSPopoverView();
    *slot = popover;
    popover->setContentsWidget(content);
    popover->setAnchorPlacements({NQUPopup::Below});
    popover->present(anchor);
    NVTSKeepContentWhenPopoverCloses(controller, popover, content, slot, std::move(closed));
}
