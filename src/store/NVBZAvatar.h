#pragma once
// Drawing of the store user's picture: the placeholder disc colour with the first letter, and the
// round copy of any pixmap. GUI thread (they paint on pixmaps).

#include <QPixmap>
#include <QSize>

#include <string>

namespace NVBZ {

// A pixmap of the size filled with the named avatar colour (transparent for a name outside the
// table, which is matched with case), with the name's first letter upper-cased in white.
QPixmap createAvatarPlaceholder(const std::string& name, const std::string& colorName, const QSize& size);
// A copy of the same size, transparent outside the ellipse that fills it.
QPixmap makeCircle(const QPixmap& pixmap);

}  // namespace NVBZ
