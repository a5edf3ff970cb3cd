/*
 * Forwards the static calls to the Linux helper's static functions or to the helpers that install
 * puts under the widget, which are found again by their type.
 */
#include "style/WindowHelper.h"

#include "style/WindowHelperLinux.h"

#include <QWidget>

NQUWindowHelperImp::~NQUWindowHelperImp() = default;

bool NQUWindowHelper::install(QWidget* widget)
{
    // No pointer is kept: the widget is the helper's parent and deletes it with itself.
    auto* helper = new NQUWindowHelperLinux(widget);
    helper->update();
    return true;
}

void NQUWindowHelper::uninstall(QWidget* widget)
{
    // The list is a separate copy, so a deleted helper leaving its parent doesn't disturb the
    // loop.
    const auto helpers = widget->findChildren<NQUWindowHelperImp*>();
    for (NQUWindowHelperImp* helper : helpers)
        delete helper;
}

void NQUWindowHelper::update(QWidget* widget)
{
    const auto helpers = widget->findChildren<NQUWindowHelperImp*>();
    for (NQUWindowHelperImp* helper : helpers)
        helper->update();
}

void NQUWindowHelper::setMask(QWidget* widget, void* path)
{
    NQUWindowHelperLinux::setMask(widget, path);
}

bool NQUWindowHelper::screenHasCompositor(const QScreen* screen)
{
    return NQUWindowHelperLinux::screenHasCompositor(screen);
}
