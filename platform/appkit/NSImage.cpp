// Images, bitmap representations and drawing, over QImage; PNG encoding through Qt's writer.
#include "appkit/NSImage.h"

#include "appkit/NSBitmapImageRep.h"
#include "appkit/NSGraphicsContext.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Views the straight-alpha RGBA bytes as a QImage (no copy; the bytes must outlive it).
QImage view(const std::vector<uint8_t>& rgba, int width, int height) {
    // Const bytes select QImage's read-only constructor: painting on such an image would detach to
    // a copy and leave the vector untouched.
    return QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
}
// With mutable bytes QImage paints directly into the vector, which draw relies on. The vector must
// not be resized while the view is in use.
QImage view(std::vector<uint8_t>& rgba, int width, int height) {
    return QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
}

// Draws src scaled into rect (origin bottom left, as the caller's coordinates are) of target.
void draw(std::vector<uint8_t>& target, int width, int height, const CGImage& src, NSRect rect, bool smooth,
          double opacity, bool copy) {
    // Declared before the painter so that it is destroyed after it; a QPainter must end before its
    // device goes away.
    QImage canvas = view(target, width, height);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setOpacity(opacity);
    // Source replaces the pixels underneath, alpha included; the painter's default blends
    // source-over.
    if (copy) painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Qt counts y downward from the top, so the rectangle is flipped: with height 100, y 10 and
    // rect height 20, its top edge lands at 100 - 10 - 20 = 70.
    const QRectF to(rect.origin.x, height - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
    painter.drawImage(to, view(src.rgba(), src.width(), src.height()));
}

// The image whose canvas receives drawInRect on this thread, or null. It does not own the image,
// which must stay alive until unlockFocus.
thread_local NSImage* tFocused = nullptr;

// Per-thread current context and its saved predecessors. The shared pointers keep the contexts
// alive, but not the bitmap representations they refer to.
struct ContextStack {
    std::shared_ptr<NSGraphicsContext> current;
    std::vector<std::shared_ptr<NSGraphicsContext>> saved;
};
thread_local ContextStack tContexts;

}  // namespace

// --- CGImage ----------------------------------------------------------------------------------

CGImage::CGImage(int width, int height, std::vector<uint8_t> rgba)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), rgba_(std::move(rgba)) {
    // Forces the buffer to exactly four bytes per pixel, so views never read past its end. Missing
    // bytes become transparent black and surplus ones are dropped.
    rgba_.resize(size_t(width_) * height_ * 4, 0);
}

// --- NSImage ----------------------------------------------------------------------------------

NSImage::NSImage(NSSize size) : size_(size) {}

// Null and empty representations are dropped and the rest keep their order, which matters because
// lockFocus draws on the first. Representations 32 and 16 pixels wide give a size of 16 points.
NSImage::NSImage(std::vector<CGImageRef> representations) {
    for (auto& r : representations)
        if (r && r->width() > 0 && r->height() > 0) reps_.push_back(std::move(r));
    // Like an icon file, the image's size in points is that of its smallest representation.
    for (const auto& r : reps_)
        if (size_.width == 0 || r->width() < size_.width) size_ = {double(r->width()), double(r->height())};
}

bool NSImage::isValid() const { return size_.width > 0 && size_.height > 0 && !reps_.empty(); }

// Picks the smallest representation that covers the wanted size in both directions, or the largest
// if none does. From 16, 32 and 64 pixel squares, a 20 x 20 request gets 32 and a 100 x 100
// request gets 64. Without a rectangle the image's own size is used.
CGImageRef NSImage::CGImageForProposedRect(const NSRect* proposedRect) const {
    if (reps_.empty()) return nullptr;
    const double w = proposedRect ? proposedRect->size.width : size_.width;
    const double h = proposedRect ? proposedRect->size.height : size_.height;
    CGImageRef best, largest;
    for (const auto& r : reps_) {
        if (!largest || r->width() * r->height() > largest->width() * largest->height()) largest = r;
        if (r->width() >= w && r->height() >= h && (!best || r->width() * r->height() < best->width() * best->height()))
            best = r;
    }
    return best ? best : largest;
}

// Starts drawing on a copy of the first representation, so existing content is kept and added to.
// An image with none first gets a transparent one, its size rounded to whole pixels: 21.6 points
// become 22. The drawing becomes part of the image only at unlockFocus.
void NSImage::lockFocus() {
    if (reps_.empty()) {
        const int w = int(size_.width + 0.5), h = int(size_.height + 0.5);
        reps_.push_back(std::make_shared<const CGImage>(w, h, std::vector<uint8_t>()));
    }
    canvas_ = reps_.front()->rgba();
    tFocused = this;
}

void NSImage::unlockFocus() {
    // Ignored unless this image has the focus on the calling thread, so a stray call cannot
    // replace the pixels with an empty canvas.
    if (tFocused != this) return;
    tFocused = nullptr;
    const auto& r = reps_.front();
    // A new CGImage is stored instead of changing the old one, because other holders may share it
    // and must keep seeing its pixels.
    reps_.front() = std::make_shared<const CGImage>(r->width(), r->height(), std::move(canvas_));
    canvas_.clear();
}

// Draws into the image focused on this thread and does nothing without one, or when that is this
// image. The second rectangle is ignored: the whole source is drawn.
void NSImage::drawInRect(NSRect rect, NSRect, NSCompositingOperation operation, double fraction) const {
    NSImage* target = tFocused;
    if (target == nullptr || target == this || reps_.empty()) return;
    const auto& t = target->reps_.front();
    // Converts points to canvas pixels. A target 16 points wide whose first representation has 32
    // pixels gives 2, so x = 5 lands at pixel 10. The width's scale serves both axes.
    const double scale = target->size_.width > 0 ? t->width() / target->size_.width : 1.0;
    const NSRect pixels{{rect.origin.x * scale, rect.origin.y * scale}, {rect.size.width * scale, rect.size.height * scale}};
    // The representation is chosen by the scaled rectangle, so a denser canvas gets a finer
    // source. The result cannot be null, since reps_ was checked above.
    draw(target->canvas_, t->width(), t->height(), *CGImageForProposedRect(&pixels), pixels, true, fraction,
         operation == NSCompositingOperationCopy);
}

// --- NSBitmapImageRep -------------------------------------------------------------------------

NSBitmapImageRep::NSBitmapImageRep(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), rgba_(size_t(width_) * height_ * 4, 0) {}

// Copies the pixels, so drawing into this representation leaves the shared image unchanged. A null
// image gives a 0 x 0 representation, which encodes to nothing.
NSBitmapImageRep::NSBitmapImageRep(CGImageRef image)
    : width_(image ? image->width() : 0), height_(image ? image->height() : 0),
      rgba_(image ? image->rgba() : std::vector<uint8_t>()) {}

std::vector<uint8_t> NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type) const {
    if (type != NSBitmapImageFileTypePNG || width_ == 0 || height_ == 0) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view(rgba_, width_, height_).save(&buffer, "PNG")) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// --- NSGraphicsContext ------------------------------------------------------------------------

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::graphicsContextWithBitmapImageRep(NSBitmapImageRep& rep) {
    return std::make_shared<NSGraphicsContext>(rep);
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::currentContext() { return tContexts.current; }

void NSGraphicsContext::setCurrentContext(std::shared_ptr<NSGraphicsContext> context) {
    tContexts.current = std::move(context);
}

// Pushes a copy and leaves the current context in place, even when it is null, so each save can be
// matched by one restore.
void NSGraphicsContext::saveGraphicsState() { tContexts.saved.push_back(tContexts.current); }

void NSGraphicsContext::restoreGraphicsState() {
    // A restore without a matching save keeps the current context.
    if (tContexts.saved.empty()) return;
    tContexts.current = std::move(tContexts.saved.back());
    tContexts.saved.pop_back();
}

void NSGraphicsContext::drawImage(const CGImageRef& image, NSRect rect) {
    if (!image) return;
    // Default and High smooth regardless of antialiasing, Low only with antialiasing on. None
    // overrules both in the call below.
    const bool smooth = antialias_ || interpolation_ == NSImageInterpolationHigh || interpolation_ == NSImageInterpolationDefault;
    draw(rep_.rgba(), rep_.pixelsWide(), rep_.pixelsHigh(), *image, rect,
         smooth && interpolation_ != NSImageInterpolationNone, 1.0, false);
}
