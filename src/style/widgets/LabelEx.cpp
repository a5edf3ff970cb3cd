/*
 * Keeps one image slot per mode and turns the slots, together with a text, into a size hint and a
 * painted frame. A slot is filled either by an image handed in directly or by rendering the entry
 * the style description holds for that mode; updateImages reconciles the two and records the
 * common image size. minimumSizeHint builds on that size, while paintEvent reads the slots
 * themselves. A change of screen runs updateImages again, because the sizes depend on the device
 * pixel ratio.
 */
#include "style/widgets/LabelEx.h"

#include "style/widgets/ImageModes.h"

#include <QMetaEnum>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QWindow>

namespace {

// Slot indexes run from 0 to kModes - 1, and an image mode serves directly as the index.
constexpr int kModes = 4;
constexpr int kDefaultSpacing = 4;

}  // namespace

NQULabelEx::NQULabelEx(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
    setUp();
}

NQULabelEx::NQULabelEx(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QFrame(parent, flags), m_text(text)
{
    setUp();
}

void NQULabelEx::setUp()
{
    // The slots must exist before updateImages or paintEvent index them, so both constructors come
    // through here.
    m_images.resize(kModes);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

NQULabelEx::~NQULabelEx()
{
    disconnect(m_screenConnection);
}

void NQULabelEx::setImage(const QString& path, NQUStyle::ImageMode mode)
{
    setImage(path, QColor(), mode);
}

void NQULabelEx::setImage(const QString& path, const QColor& color, NQUStyle::ImageMode mode)
{
    NQUImageModes::edit(m_imagesDescription, path, color, mode);
    updateImages();
    updateGeometry();
    update();
}

void NQULabelEx::setImage(const QImage& image, NQUStyle::ImageMode mode)
{
    // An out-of-range mode would index outside m_images, so it is ignored.
    if (mode < 0 || mode >= kModes)
        return;
    m_images[mode].image = image;
    // A null image hands the slot back to the description, and updateImages then renders that
    // entry again.
    m_images[mode].setDirectly = !image.isNull();
    updateImages();
    updateGeometry();
    update();
}

void NQULabelEx::setImages(const QVariant& value)
{
    m_imagesDescription = NQUQssParse::imagesModes(value);
    updateImages();
}

void NQULabelEx::setSpacingIntl(const QVariant& value)
{
    bool found = false;
    const double number = NQUQssParse::length(value, nullptr, &found);
    // The fraction is cut off, so 6.7 gives 6; a missing or negative length gives 4.
    m_spacing = found && number >= 0 ? int(number) : kDefaultSpacing;
    updateGeometry();
    update();
}

void NQULabelEx::setCustomLayoutIntl(const QString& layout)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<NQUStyle::LabelLayout>().keyToValue(layout.toLatin1().constData(), &ok);
    m_layout = ok ? NQUStyle::LabelLayout(value) : NQUStyle::imageLeft;
    updateGeometry();
    update();
}

void NQULabelEx::setSpacing(int spacing)
{
    m_spacing = spacing < 0 ? kDefaultSpacing : spacing;
    updateGeometry();
    update();
}

void NQULabelEx::setCustomLayout(NQUStyle::LabelLayout layout)
{
    m_layout = layout;
    updateGeometry();
    update();
}

std::pair<QString, QColor> NQULabelEx::imageOfMode(NQUStyle::ImageMode mode) const
{
    return NQUImageModes::entryOf(mode, m_imagesDescription);
}

QImage NQULabelEx::imageOfColor(const QString& path, const QColor& color) const
{
    return NQUImageModes::render(this, path, color);
}

// Slot 0 has to be refreshed first, because a later mode without an image of its own borrows the
// one stored there. The borrowed image needs no measuring, its size being counted already.
// expandedTo takes the larger width and the larger height separately, so 16×10 and 12×20 give
// 16×20; logical converts the result once, after the loop.
void NQULabelEx::updateImages()
{
    const double ratio = devicePixelRatioF();
    m_imageSize = QSize(0, 0);
    for (int i = 0; i < kModes; ++i) {
        Slot& slot = m_images[i];
        if (slot.setDirectly) {
            m_imageSize = m_imageSize.expandedTo(NQUImageModes::measure(slot.image, ratio));
            continue;
        }
        const auto [path, color] = imageOfMode(NQUStyle::ImageMode(i));
        QImage image = imageOfColor(path, color);
        if (!image.isNull())
            m_imageSize = m_imageSize.expandedTo(image.size());
        else if (i > 0)
            image = m_images[0].image;
        slot.image = image;
        slot.setDirectly = false;
    }
    m_imageSize = QSize(NQUImageModes::logical(m_imageSize.width(), ratio),
                        NQUImageModes::logical(m_imageSize.height(), ratio));
}

QSize NQULabelEx::textSize() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return option.fontMetrics.size(Qt::TextShowMnemonic, m_text);
}

QSize NQULabelEx::minimumSizeHint() const
{
    // An invalid size tells a layout there is no recommendation; adding text and margins to it
    // could make it look valid.
    if (m_imageSize.width() < 0 || m_imageSize.height() < 0)
        return m_imageSize;
    int w = m_imageSize.width();
    int h = m_imageSize.height();
    if (!m_text.isEmpty()) {
        const QSize t = textSize();
        w += t.width() + m_spacing;
        h = std::max(h, t.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize NQULabelEx::sizeHint() const
{
    return minimumSizeHint();
}

void NQULabelEx::paintEvent(QPaintEvent*)
{
    const QImage& image = m_images[isEnabled() ? NQUStyle::normal : NQUStyle::disabled].image;
    // image.width() counts device pixels while the layout works in logical ones: 32 pixels at a
    // ratio of 2 take up 16.
    const double own = image.isNull() ? 1.0 : image.devicePixelRatio();
    const int iw = int(std::lround(image.width() / own));
    const int ih = int(std::lround(image.height() / own));

    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect cr = style()->subElementRect(QStyle::SE_FrameContents, &option, this);
    const int th = textSize().height();

    QRect imageRect(cr.topLeft(), QSize(iw, ih));
    QRect textRect(QPoint(cr.left(), cr.top()), QPoint(cr.right() - m_spacing - iw, cr.top()));
    if (m_layout == NQUStyle::imageLeft)
        textRect.translate(iw - 1 + m_spacing, 0);
    else
        imageRect.moveLeft(cr.right() - iw);
    imageRect.moveTop(cr.top() + (cr.height() - ih) / 2);
    // setTop moves the top edge and leaves the bottom where it is, so the height has to be set
    // after it.
    textRect.setTop(cr.top() + (cr.height() - th) / 2);
    textRect.setHeight(th);

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!image.isNull())
        style()->drawItemPixmap(&painter, imageRect, 0, QPixmap::fromImage(image));
    if (!m_text.isEmpty())
        style()->drawItemText(&painter, textRect, 0, palette(), isEnabled(), m_text);
}

void NQULabelEx::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // A repeated show event would otherwise add a second connection, and the label may sit in
    // another window than at the last show.
    disconnect(m_screenConnection);
    if (QWindow* handle = window()->windowHandle())
        m_screenConnection = connect(handle, &QWindow::screenChanged, this, &NQULabelEx::updateImages);
}

void NQULabelEx::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    disconnect(m_screenConnection);
    m_screenConnection = {};
}
