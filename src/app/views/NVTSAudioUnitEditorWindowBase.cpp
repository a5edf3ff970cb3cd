/*
 * Keeps the bounds as a plain value and calls the controller only when one is set; closing also
 * needs saveBoundsOnClose, so a window without an installed view need not save anything.
 */
#include "app/views/NVTSAudioUnitEditorWindowBase.h"

#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"

NVTSAudioUnitEditorWindowBase::~NVTSAudioUnitEditorWindowBase() = default;

void NVTSAudioUnitEditorWindowBase::SetWindowBounds(const NVCRectInteger& newBounds)
{
    bounds = newBounds;
}

NVCRectInteger NVTSAudioUnitEditorWindowBase::GetWindowBounds() const
{
    return bounds;
}

void NVTSAudioUnitEditorWindowBase::Open()
{
    if (controller)
        controller->RestorePluginWindowBounds();
}

void NVTSAudioUnitEditorWindowBase::Close()
{
    if (controller && saveBoundsOnClose)
        controller->SavePluginWindowBounds();
}

QRect NVTSAudioUnitEditorWindowBase::GetWindowFrame() const
{
    return QRect();
}
