#pragma once
// A bitmap representation that can be drawn into (through NSGraphicsContext) and encoded.
// One thread at a time.

#include "appkit/CGImage.h"

#include <cstdint>
#include <vector>

enum NSBitmapImageFileType : unsigned long {
    NSBitmapImageFileTypePNG = 4,
};

class NSBitmapImageRep {
public:
    // width x height pixels, 8 bits per sample, 4 samples with alpha, not planar, device RGB,
    // transparent black.
    NSBitmapImageRep(int width, int height);
    // Wraps the image unscaled.
    explicit NSBitmapImageRep(CGImageRef image);

    int pixelsWide() const { return width_; }
    int pixelsHigh() const { return height_; }
    std::vector<uint8_t>& rgba() { return rgba_; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }

    // The encoded file; empty when encoding fails. Properties of the platform call are not taken.
    std::vector<uint8_t> representationUsingType(NSBitmapImageFileType type) const;

private:
    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
};
