/*
 * Stacks the image over the text by building both rectangles around a common axis at the origin,
 * then shifting them together to the button's centre. The optical setting adds to the downward
 * shift, so its setters request both a new layout and a repaint. Without text or a valid image
 * size the base class does the layout.
 */
#include "style/widgets/VImageButtonEx.h"

#include <QMetaEnum>
#include <QStyleOptionButton>

#include <algorithm>

NQUVImageButtonEx::NQUVImageButtonEx(QWidget* parent) : NQUImageButtonEx(parent)
{
    setUp();
}

NQUVImageButtonEx::NQUVImageButtonEx(const QString& text, QWidget* parent) : NQUImageButtonEx(text, parent)
{
    setUp();
}

void NQUVImageButtonEx::setUp()
{
    setDefaultSpacing(1);
    setSpacing(1);
    m_optical = NQUStyle::alignFull;
}

void NQUVImageButtonEx::setOptical(NQUStyle::OpticalAlignment optical)
{
    m_optical = optical;
    updateGeometry();
    update();
}

void NQUVImageButtonEx::setOpticalIntl(const QString& optical)
{
    m_optical = NQUStyle::alignFull;
    bool ok = false;
    const int value = QMetaEnum::fromType<NQUStyle::OpticalAlignment>().keyToValue(optical.toLatin1().constData(), &ok);
    if (ok)
        m_optical = NQUStyle::OpticalAlignment(value);
    updateGeometry();
    update();
}

QRect NQUVImageButtonEx::calculateLayoutBbox(QRect* imageRect, QRect* textRect) const
{
    const QSize image = imageSize();
    // A default QSize is -1 by -1, so a negative side stands for no image.
    if (text().isEmpty() || image.width() < 0 || image.height() < 0)
        return NQUImageButtonEx::calculateLayoutBbox(imageRect, textRect);

    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect& r = option.rect;
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    const int w = image.width();
    const int h = image.height();
    const QSize t = option.fontMetrics.size(Qt::TextShowMnemonic, text());
    const int W = std::max(w, t.width());
    QRect picture((W - w) / 2, 0, w, h);
    // The image's last row is h - 1, so a spacing of 1 puts the label directly below it: height 16
    // gives label top 16.
    QRect label((W - t.width()) / 2, (h - 1) + spacing(), t.width(), t.height());
    const QRect u = picture.united(label);
    const int dx = cx - (u.left() + u.right()) / 2;
    // A 40 pixel high button has cy 19; a block over rows 0 to 29 has its middle at 14, so dy is
    // 5. With a descent of 4, alignFull makes it 9 and alignHalf 7.
    int dy = cy - (u.top() + u.bottom()) / 2;
    if (m_optical == NQUStyle::alignFull)
        dy += option.fontMetrics.descent();
    else if (m_optical == NQUStyle::alignHalf)
        dy += option.fontMetrics.descent() / 2;
    picture.translate(dx, dy);
    label.translate(dx, dy);
    if (imageRect)
        *imageRect = picture;
    if (textRect)
        *textRect = label;
    return u.translated(dx, dy);
}
