// The platform-independent half of an effect's editor window: the bounds it was given, its name,
// and the controller it asks to restore its bounds when it opens and to save them when it closes.
// Threads: GUI thread.
#pragma once

#include "device-support/geometry/NVCGeometryTypes.h"

#include <QRect>

#include <string>

class NVTSAudioUnitEditorWindowControllerBase;

class NVTSAudioUnitEditorWindowBase {
public:
    virtual ~NVTSAudioUnitEditorWindowBase();

    // Stores the bounds (the platform window also moves and resizes itself).
    virtual void SetWindowBounds(const NVCRectInteger& bounds);
    virtual NVCRectInteger GetWindowBounds() const;
    // Restores the bounds through the controller (the platform window then raises itself).
    virtual void Open();
    // Saves the bounds through the controller when asked to (the platform window then closes).
    virtual void Close();
    // The window's current frame; a null rectangle here.
    virtual QRect GetWindowFrame() const;

    std::string effectIdentifier;
    std::string secondText;
    std::string windowName;
    NVCRectInteger bounds;
    NVTSAudioUnitEditorWindowControllerBase* controller = nullptr;
    bool saveBoundsOnClose = false;
};
