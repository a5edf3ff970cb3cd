#pragma once
// An image made of one or more bitmap representations of one picture at several pixel sizes
// (as an application icon is). Drawing into an image made with a size: lockFocus, draw other
// images with drawInRect, unlockFocus. One thread at a time per image.

#include "appkit/CGImage.h"
#include "appkit/NSGeometry.h"

#include <memory>
#include <vector>

enum NSCompositingOperation : unsigned long {
    NSCompositingOperationCopy = 1,
    NSCompositingOperationSourceOver = 2,
};

class NSImage {
public:
    // An empty, transparent image of the size (points = pixels here).
    explicit NSImage(NSSize size);
    // An image with the representations, largest first or in any order.
    explicit NSImage(std::vector<CGImageRef> representations);

    NSSize size() const { return size_; }
    // An image with a non-empty size and at least one representation is valid.
    bool isValid() const;
    bool isTemplate() const { return template_; }
    void setTemplate(bool isTemplate) { template_ = isTemplate; }
    const std::vector<CGImageRef>& representations() const { return reps_; }

    // The representation that best fills the proposed rectangle (the smallest one at least as
    // large, else the largest), unscaled; the image's size when the rectangle is null. Null for
    // an image without representations. Context and hints of the platform call are not taken.
    CGImageRef CGImageForProposedRect(const NSRect* proposedRect) const;

    // Makes this image the target of drawInRect until unlockFocus (this thread).
    void lockFocus();
    void unlockFocus();
    // Draws the whole image (fromRect NSZeroRect) scaled smoothly into rect of the focused image.
    void drawInRect(NSRect rect, NSRect fromRect, NSCompositingOperation operation, double fraction) const;

private:
    NSSize size_;
    std::vector<CGImageRef> reps_;
    bool template_ = false;
    std::vector<uint8_t> canvas_;  // while focused
};
