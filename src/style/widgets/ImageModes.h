// What the image button and the image label share: editing an images() description (a list
// of paths, each with a colour per state), finding a state's entry, and rendering one image
// at a widget's device pixel ratio (SVG recoloured, other files loaded as they are; compiled-in
// images are rendered once per colour and ratio).
// Threads: GUI thread.
#pragma once

#include "style/QssParse.h"
#include "style/Style.h"

#include <QImage>

class QWidget;

namespace NQUImageModes {

// The first entry holding the mode loses it (an emptied entry goes); then the entry of this
// path (exact case) gets the colour, or a new entry is appended.
void edit(NQUQssParse::ImagesModes& description, const QString& path, const QColor& color, NQUStyle::ImageMode mode);
// The first entry holding the mode, as (path, colour); (empty, invalid) if none.
std::pair<QString, QColor> entryOf(NQUStyle::ImageMode mode, const NQUQssParse::ImagesModes& description);
// Null for an empty path or a file that does not load. An invalid colour keeps the SVG's own.
QImage render(const QWidget* widget, const QString& path, const QColor& color);
// A directly set image's size in device pixels of the widget.
QSize measure(const QImage& image, double widgetRatio);
// A pixel length to device-independent pixels, rounded half away from zero.
int logical(int pixels, double ratio);

}  // namespace NQUImageModes
