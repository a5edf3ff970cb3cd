// The style engine: the process-wide object that styles widgets from the style-sheet files
// of its search directories. Its state and work live in the private core (core/QssCorePvt.h);
// this header names the engine, its image-lookup modes and the core.
// Threads: GUI thread.
#pragma once

#include <QString>

class NQUStyleCore {
public:
    class QssCorePvt;

    // Bits of an image lookup: resolution in the low three bits (0 automatic, 1 normal,
    // 2 double), then the flags.
    enum ImgMode : int {
        imgResolutionMask = 0x07,
        imgResolutionAware = 0x08,  // the resolution takes part in the file-name lookup
        imgExact = 0x10,            // the extension is given and the name used as built
        imgEscapeAt = 0x20,         // "@" written as "\@" for a style-sheet url
        imgMeasure = 0x40,          // report the natural size
        imgAuto = 0x08,
        imgOff = 0x11,
        imgRetina = 0x1A,
    };

    // Whether a file suffix names a vector image ("svg", any case).
    static bool isOutlineImage(const QString& suffix);
};
