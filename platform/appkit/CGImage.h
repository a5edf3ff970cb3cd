#pragma once
// An immutable bitmap: width x height pixels, 8-bit RGBA (straight alpha), rows top to bottom.
// Shared by its holders. Any thread.

#include <cstdint>
#include <memory>
#include <vector>

class CGImage {
public:
    CGImage(int width, int height, std::vector<uint8_t> rgba);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }

private:
    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
};
using CGImageRef = std::shared_ptr<const CGImage>;

inline int CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
inline int CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }
