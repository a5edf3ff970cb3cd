#pragma once
// A drawing context on a bitmap representation, and the calling thread's current context with
// its saved states.

#include "appkit/CGImage.h"
#include "appkit/NSGeometry.h"

#include <memory>

class NSBitmapImageRep;

enum NSImageInterpolation : unsigned long {
    NSImageInterpolationDefault = 0,
    NSImageInterpolationNone = 1,
    NSImageInterpolationLow = 2,
    NSImageInterpolationHigh = 3,
};

class NSGraphicsContext {
public:
    // The representation must outlive the context.
    static std::shared_ptr<NSGraphicsContext> graphicsContextWithBitmapImageRep(NSBitmapImageRep& rep);
    static std::shared_ptr<NSGraphicsContext> currentContext();
    static void setCurrentContext(std::shared_ptr<NSGraphicsContext> context);
    static void saveGraphicsState();     // pushes the current context
    static void restoreGraphicsState();  // pops it

    void setShouldAntialias(bool on) { antialias_ = on; }
    void setImageInterpolation(NSImageInterpolation quality) { interpolation_ = quality; }
    // Draws the image scaled into rect (points = pixels, origin bottom left), source-over.
    void drawImage(const CGImageRef& image, NSRect rect);

    explicit NSGraphicsContext(NSBitmapImageRep& rep) : rep_(rep) {}

private:
    NSBitmapImageRep& rep_;
    bool antialias_ = false;
    NSImageInterpolation interpolation_ = NSImageInterpolationDefault;
};

// The CoreGraphics form of drawImage, on the context's CGContext.
inline void CGContextDrawImage(NSGraphicsContext& context, NSRect rect, const CGImageRef& image) {
    context.drawImage(image, rect);
}
