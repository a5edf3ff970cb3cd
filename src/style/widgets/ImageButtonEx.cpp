/*
 * Keeps an image for each button state and paints the fitting one beside the text. Sheet
 * properties and the path versions of setImage() change a description, from which updateImages()
 * fills the slots; paintEvent() then only picks a slot. Painting and size hints share
 * calculateLayoutBbox(), so they agree on the layout. Slots are rendered for one device pixel
 * ratio, so a screen change while the button is shown renders them again.
 */
#include "style/widgets/ImageButtonEx.h"

#include "style/StyleCore.h"
#include "style/widgets/ImageModes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QWindow>

#include <algorithm>

namespace {

// The slots in each set; a mode's value is its index.
constexpr int kModes = 4;

}  // namespace

NQUImageButtonEx::NQUImageButtonEx(QWidget* parent) : QPushButton(parent)
{
    setUp();
}

NQUImageButtonEx::NQUImageButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setUp();
}

void NQUImageButtonEx::setUp()
{
    // Both lists get their full length first, because rebuild() and paintEvent() index them
    // without checking.
    m_images.resize(kModes);
    m_checkImages.resize(kModes);
    NQUStyleCore* engine = NQUStyleCore::instance();
    // Read once per button, so a later change of the variable does not reach buttons that already
    // exist.
    m_hoverEffect = engine->variableIntegral(QStringLiteral("QT_EFFECT_HOVER")) != 0;
    connect(engine, &NQUStyleCore::repolishIfNeeded, this, &NQUImageButtonEx::onRepolish);
    installEventFilter(this);
}

NQUImageButtonEx::~NQUImageButtonEx()
{
    removeEventFilter(this);
    disconnect(m_screenConnection);
}

void NQUImageButtonEx::setImage(const QString& path, NQUStyle::ImageMode mode, bool checked)
{
    setImage(path, QColor(), mode, checked);
}

void NQUImageButtonEx::setImage(const QString& path, const QColor& color, NQUStyle::ImageMode mode, bool checked)
{
    NQUImageModes::edit(checked ? m_checkImagesDescription : m_imagesDescription, path, color, mode);
    updateImages();
    updateGeometry();
    update();
}

void NQUImageButtonEx::setImage(const QImage& image, NQUStyle::ImageMode mode, bool checked)
{
    // The mode is used as a list index below, so a value out of range is ignored.
    if (mode < 0 || mode >= kModes)
        return;
    Slot& slot = (checked ? m_checkImages : m_images)[mode];
    slot.image = image;
    // A null image clears the flag, and updateImages() then fills the slot from the description
    // again.
    slot.setDirectly = !image.isNull();
    updateImages();
    updateGeometry();
    update();
}

void NQUImageButtonEx::setImages(const QVariant& value)
{
    m_imagesDescription = NQUQssParse::imagesModes(value);
    updateImages();
}

void NQUImageButtonEx::setCheckImages(const QVariant& value)
{
    m_checkImagesDescription = NQUQssParse::imagesModes(value);
    updateImages();
}

void NQUImageButtonEx::setSpacingIntl(const QVariant& value)
{
    bool found = false;
    const double number = NQUQssParse::length(value, nullptr, &found);
    // Zero is a valid spacing. A fraction is cut off, so 6.8 becomes 6.
    m_spacing = found && number >= 0 ? int(number) : m_defaultSpacing;
    updateGeometry();
    update();
}

void NQUImageButtonEx::setSpacing(int spacing)
{
    m_spacing = spacing < 0 ? m_defaultSpacing : spacing;
    updateGeometry();
    update();
}

std::pair<QString, QColor> NQUImageButtonEx::imageOfMode(NQUStyle::ImageMode mode,
                                                         const NQUQssParse::ImagesModes& description) const
{
    return NQUImageModes::entryOf(mode, description);
}

QImage NQUImageButtonEx::imageOfColor(const QString& path, const QColor& color) const
{
    return NQUImageModes::render(this, path, color);
}

void NQUImageButtonEx::rebuild(QList<Slot>& set, const NQUQssParse::ImagesModes& description, bool drop)
{
    const double ratio = devicePixelRatioF();
    for (int i = 0; i < kModes; ++i) {
        Slot& slot = set[i];
        if (drop) {
            // This also forgets an image set directly. The check images are dropped while the
            // button is not checkable, so make it checkable before setting one of them directly.
            slot = Slot();
            continue;
        }
        if (slot.setDirectly) {
            // The size is gathered in device pixels during the rebuild, so a directly set image,
            // which may have a ratio of its own, is converted first.
            m_imageSize = m_imageSize.expandedTo(NQUImageModes::measure(slot.image, ratio));
            continue;
        }
        const auto [path, color] = imageOfMode(NQUStyle::ImageMode(i), description);
        // A mode without an image of its own borrows the one in slot 0, which the loop has already
        // filled and measured. Going through the slots in another order would borrow an outdated
        // image.
        QImage image = imageOfColor(path, color);
        if (!image.isNull())
            m_imageSize = m_imageSize.expandedTo(image.size());
        else if (i > 0)
            image = set[0].image;
        slot.image = image;
        slot.setDirectly = false;
    }
}

void NQUImageButtonEx::updateImages()
{
    // Starts below any real size. Both sets then enlarge the same value, so the layout does not
    // jump when the state or the check mark changes.
    m_imageSize = QSize(-1, -1);
    rebuild(m_images, m_imagesDescription, false);
    rebuild(m_checkImages, m_checkImagesDescription, !isCheckable());
    const double ratio = devicePixelRatioF();
    // Only now does the size become device-independent: 33 device pixels at ratio 2 give 17.
    m_imageSize = QSize(NQUImageModes::logical(m_imageSize.width(), ratio),
                        NQUImageModes::logical(m_imageSize.height(), ratio));
}

QSize NQUImageButtonEx::textSize() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return option.fontMetrics.size(Qt::TextShowMnemonic, text());
}

QRect NQUImageButtonEx::calculateLayoutBbox(QRect* imageRect, QRect* textRect) const
{
    QRect image, label, box;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect& r = option.rect;
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    const int w = m_imageSize.width();
    const int h = m_imageSize.height();
    const bool hasImage = w >= 0 && h >= 0;
    if (text().isEmpty()) {
        if (hasImage) {
            // right() is the last pixel inside a QRect, hence the w - 1. In a button 100 wide cx
            // is 49, and an image 16 wide covers 42 to 57, whose middle is 49 again.
            image = QRect(cx - (w - 1) / 2, cy - (h - 1) / 2, w, h);
            box = image;
        }
    } else {
        const QSize t = option.fontMetrics.size(Qt::TextShowMnemonic, text());
        if (!hasImage) {
            label = QRect(cx - (t.width() - 1) / 2, cy - (t.height() - 1) / 2, t.width(), t.height());
            box = label;
        } else {
            // Image and text are first placed at the origin, each centred in the taller one's
            // height (an image 16 high beside text 20 high starts at 2), then moved together until
            // their union is centred in the button.
            const int H = std::max(h, t.height());
            image = QRect(0, (H - h) / 2, w, h);
            label = QRect(image.right() + m_spacing, (H - t.height()) / 2, t.width(), t.height());
            const QRect u = image.united(label);
            const int dx = cx - (u.left() + u.right()) / 2;
            const int dy = cy - (u.top() + u.bottom()) / 2;
            image.translate(dx, dy);
            label.translate(dx, dy);
            box = u.translated(dx, dy);
        }
    }
    if (imageRect)
        *imageRect = image;
    if (textRect)
        *textRect = label;
    return box;
}

QSize NQUImageButtonEx::sizeHint() const
{
    const QRect box = calculateLayoutBbox();
    // With neither image nor text the base class decides. Otherwise the style adds its own room
    // around the box; only the box's size counts, so the button's present size has no influence.
    if (!box.isValid())
        return QPushButton::sizeHint();
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, box.size(), this);
}

QSize NQUImageButtonEx::minimumSizeHint() const
{
    const QRect box = calculateLayoutBbox();
    if (!box.isValid())
        return QPushButton::minimumSizeHint();
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, box.size(), this);
}

void NQUImageButtonEx::paintEvent(QPaintEvent*)
{
    // Disabled wins over pressed, and pressed over hover. Hover also needs the left mouse button
    // to be up.
    NQUStyle::ImageMode mode = NQUStyle::normal;
    if (!isEnabled())
        mode = NQUStyle::disabled;
    else if (isDown())
        mode = NQUStyle::pressed;
    else if (m_hoverEffect && underMouse() && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        mode = NQUStyle::hover;
    const QList<Slot>& set = isCheckable() && isChecked() ? m_checkImages : m_images;

    QStyleOptionButton option;
    initStyleOption(&option);
    // The image is filed under the mode and state in which the style looks up a push button's
    // icon. Under another mode QIcon could derive a pixmap, such as a greyed one for a disabled
    // button, instead of using the chosen image as it is.
    const QIcon::Mode iconMode = !(option.state & QStyle::State_Enabled) ? QIcon::Disabled
                                 : (option.state & QStyle::State_HasFocus) ? QIcon::Active
                                                                           : QIcon::Normal;
    const QIcon::State iconState = (option.state & QStyle::State_On) ? QIcon::On : QIcon::Off;
    option.icon = QIcon();
    if (!set[mode].image.isNull())
        option.icon.addPixmap(QPixmap::fromImage(set[mode].image), iconMode, iconState);
    option.iconSize = m_imageSize;

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QRect imageRect, textRect;
    calculateLayoutBbox(&imageRect, &textRect);
    if (imageRect.isValid()) {
        // Image and text go through separate calls, each with an option stripped of the other
        // part, so the style cannot arrange the two itself and the rectangles computed above hold.
        QStyleOptionButton part = option;
        part.rect = imageRect;
        part.text.clear();
        style()->drawControl(QStyle::CE_PushButtonLabel, &part, &painter, this);
    }
    if (textRect.isValid()) {
        QStyleOptionButton part = option;
        part.rect = textRect;
        part.text = text();
        part.icon = QIcon();
        part.iconSize = QSize(0, 0);
        style()->drawControl(QStyle::CE_PushButtonLabel, &part, &painter, this);
    }
}

bool NQUImageButtonEx::eventFilter(QObject* watched, QEvent* event)
{
    // Entering or leaving changes the picture only for an enabled button with the hover effect, so
    // other buttons are spared the repaint.
    if (watched == this && (event->type() == QEvent::Enter || event->type() == QEvent::Leave) && m_hoverEffect
        && isEnabled())
        update();
    return QPushButton::eventFilter(watched, event);
}

void NQUImageButtonEx::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    // A button can be shown again in another window, so the old connection goes first; otherwise
    // one screen change could be handled twice.
    disconnect(m_screenConnection);
    if (QWindow* handle = window()->windowHandle()) {
        m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this] {
            // The images are rebuilt explicitly after the repolish, so they match the new ratio
            // even if the repolish sets no image property.
            onRepolish();
            updateImages();
        });
    }
}

void NQUImageButtonEx::hideEvent(QHideEvent* event)
{
    QPushButton::hideEvent(event);
    disconnect(m_screenConnection);
    m_screenConnection = {};
}

void NQUImageButtonEx::onRepolish()
{
    NQUStyleCore::instance()->repolish(this, false);
}
