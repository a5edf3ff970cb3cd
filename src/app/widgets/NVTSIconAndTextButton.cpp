/*
 * Draws a button whose look is worked out afresh at each paint. Flags and mouse state give a state
 * name, the name behind a prefix gives a style variable, and that colour is used for the text and
 * for rendering the icon. Rendered icons are kept in QPixmapCache. The size hint and the painting
 * ask the same three spacing methods, so the room requested allows for the gaps drawn.
 */
#include "app/widgets/NVTSIconAndTextButton.h"

#include "app/widgets/NVTSWidget.h"
#include "portable-core/log/DebugPrint.h"
#include "style/StyleCore.h"
#include "style/svg/SvgImageUtils.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

NPL_DBG_MODULE("NVTSIconAndTextButton");

NVTSIconAndTextButton::NVTSIconAndTextButton(QWidget* parent)
    : QPushButton(parent)
{
    setUp();
}

NVTSIconAndTextButton::NVTSIconAndTextButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setUp();
}

void NVTSIconAndTextButton::setUp()
{
    // Read once here, so a later change of the style variable does not reach an existing button.
    m_hoverEffects = NQUStyleCore::instance()->variableIntegral(QStringLiteral("QT_EFFECT_HOVER")) != 0;
    setProperty("nqss-override", QStringLiteral("NVTSIconAndTextButton"));
}

void NVTSIconAndTextButton::setElidedText(const QString& text)
{
    setText(text);
}

void NVTSIconAndTextButton::setSVGIconPath(const QString& path)
{
    m_svgIconPath = path;
    update();
}

void NVTSIconAndTextButton::setTextAlignment(Qt::AlignmentFlag alignment)
{
    m_textAlignment = alignment;
    update();
}

void NVTSIconAndTextButton::setIconAlignment(IconAlignment alignment)
{
    m_iconAlignment = alignment;
    update();
}

void NVTSIconAndTextButton::setLightMode(bool on)
{
    m_lightMode = on;
    update();
}

void NVTSIconAndTextButton::setIsMutedMicrophone(bool on)
{
    m_mutedMicrophone = on;
    update();
}

void NVTSIconAndTextButton::setFirmwareUpdateAvailable(bool on)
{
    m_firmwareUpdateAvailable = on;
    update();
}

void NVTSIconAndTextButton::showBackground(bool on)
{
    // Only the flag is stored, without a repaint request; the same goes for the three setters
    // below, whose effect shows at the next paint.
    m_showBackground = on;
}

void NVTSIconAndTextButton::setForceHoverState(bool on)
{
    m_forceHover = on;
}

void NVTSIconAndTextButton::setForceClickState(bool on)
{
    m_forceClick = on;
}

void NVTSIconAndTextButton::forceDefaultBackgroundColor()
{
    // Holds the normal colours until the pointer next enters or leaves, when event() clears the
    // flag.
    m_forceDefault = true;
}

bool NVTSIconAndTextButton::hovered() const
{
    // A held left button suppresses hover, so dragging across the button does not light it up.
    // Forced hover still needs the hover effects to be on.
    return m_hoverEffects && (underMouse() || m_forceHover)
        && !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

int NVTSIconAndTextButton::currentImageAndTextMode() const
{
    // The order is the precedence: disabled beats pressed, and pressed beats hovered.
    // stateNameForCurrentMode keeps the same order but puts the forced default ahead of them all.
    if (!isEnabled())
        return 3;
    if (isDown() || m_forceClick)
        return 1;
    if (hovered())
        return 4;
    return 0;
}

QString NVTSIconAndTextButton::stateNameForCurrentMode() const
{
    if (m_forceDefault)
        return QStringLiteral("normal_color");
    if (!isEnabled())
        return QStringLiteral("disabled_color");
    if (isDown() || m_forceClick)
        return QStringLiteral("pressed_color");
    if (hovered())
        return QStringLiteral("hover_color");
    return QStringLiteral("normal_color");
}

QColor NVTSIconAndTextButton::variableColor(const QString& name) const
{
    const QColor color = NQUStyleCore::instance()->variableColor(this, name);
    // An unknown variable is only logged; the caller gets the invalid colour back.
    if (!color.isValid())
        NPL_ERR("Invalid color for variable %s", name.toUtf8().constData());
    return color;
}

QColor NVTSIconAndTextButton::colorForCurrentMode() const
{
    // Muted wins over light mode. A light button that is pressed asks for
    // LIGHT_ICON_AND_TEXT_BUTTON_PRESSED_COLOR.
    const char* prefix = m_mutedMicrophone ? "MIC_MUTED_BUTTON_"
                         : m_lightMode     ? "LIGHT_ICON_AND_TEXT_BUTTON_"
                                           : "ICON_AND_TEXT_BUTTON_";
    return variableColor(QLatin1String(prefix) + stateNameForCurrentMode().toUpper());
}

QColor NVTSIconAndTextButton::backgroundColorForCurrentMode() const
{
    return variableColor(QStringLiteral("ICON_AND_TEXT_BUTTON_BACKGROUND_") + stateNameForCurrentMode().toUpper());
}

QPixmap NVTSIconAndTextButton::imageForCurrentMode() const
{
    if (m_svgIconPath.isEmpty())
        return {};
    const double r = metric(QPaintDevice::PdmDevicePixelRatioScaled) / 65536.0;
    // With the state name and pixel ratio in the key, a hover icon at 1.5 is kept apart from a
    // normal one at 2, and a move to a screen of another scale renders anew.
    const QString key = objectName() + QLatin1Char('-') + m_svgIconPath + QLatin1Char('-') + stateNameForCurrentMode()
                      + (m_mutedMicrophone ? QStringLiteral("-mutedMic") : QString()) + QLatin1Char('-')
                      + QString::number(r, 'g', 6);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QImage image = NQUSvgImageUtils::renderFile(m_svgIconPath, r, colorForCurrentMode(), QColor(), 72.0);
    // A failed render is not cached, so it is tried and logged again at the next paint.
    if (image.isNull()) {
        NPL_ERR("Invalid image path %s", m_svgIconPath.toUtf8().constData());
        return {};
    }
    pixmap = QPixmap::fromImage(image);
    // Set before the insert so that cached copies carry the ratio too: 36 device pixels at 1.5
    // count as 24 logical ones.
    pixmap.setDevicePixelRatio(r);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

bool NVTSIconAndTextButton::hasFixedWidth() const
{
    // True after setFixedWidth, for example; a plain widget has a minimum of 0 and a very large
    // maximum.
    return minimumWidth() == maximumWidth();
}

bool NVTSIconAndTextButton::needLeftSpacing() const
{
    // The gap goes only when a fixed-width button has no background, its icon on the right and
    // text that is not left-aligned.
    return m_showBackground || m_iconAlignment == IconLeft || m_textAlignment.testFlag(Qt::AlignLeft) || !hasFixedWidth();
}

bool NVTSIconAndTextButton::needMiddleSpacing() const
{
    if (m_svgIconPath.isEmpty())
        return false;
    if (!hasFixedWidth())
        return true;
    // At a fixed width, text aligned towards the icon needs the gap, and so does centred text on a
    // background.
    const bool centred = m_textAlignment.testFlag(Qt::AlignHCenter) || m_textAlignment.testFlag(Qt::AlignVCenter);
    if (m_iconAlignment == IconRight)
        return m_textAlignment.testFlag(Qt::AlignRight)
            || (centred && (m_showBackground || m_textAlignment.testFlag(Qt::AlignLeft)));
    return m_textAlignment.testFlag(Qt::AlignLeft)
        || (centred && (m_showBackground || m_textAlignment.testFlag(Qt::AlignRight)));
}

bool NVTSIconAndTextButton::needRightSpacing() const
{
    return m_showBackground || m_iconAlignment == IconRight || m_textAlignment.testFlag(Qt::AlignRight) || !hasFixedWidth();
}

bool NVTSIconAndTextButton::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // Hover is read while painting, so crossing the edge must request a paint. update() merely
        // queues it, so the flag cleared below is already false when it runs.
        if (m_hoverEffects && isEnabled())
            update();
        m_forceDefault = false;
    }
    return QPushButton::event(event);
}

QSize NVTSIconAndTextButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    const int spacings = int(needLeftSpacing()) + int(needMiddleSpacing()) + int(needRightSpacing());
    const QFontMetrics metrics(font());
    // A 16-pixel icon, 50 pixels of text and three gaps of 6 give 16 + 50 + 18 + 1 = 85. The base
    // class hint acts as a floor.
    const int width = iconSize().width() + metrics.horizontalAdvance(text()) + m_spacing * spacings + 1;
    const int height = std::max(metrics.height(), iconSize().height()) + 2 * m_verticalMargin;
    return {std::max(base.width(), width), std::max(base.height(), height)};
}

QSize NVTSIconAndTextButton::minimumSizeHint() const
{
    QSize hint = sizeHint();
    // Lets a layout squeeze a long caption: a hint of 340 may shrink to 200, and paintEvent elides
    // the text to fit.
    hint.setWidth(std::min(hint.width(), 200));
    return hint;
}

void NVTSIconAndTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const int W = width();
    const int H = height();
    const int S = m_spacing;
    const int M = m_verticalMargin;
    const bool hasIcon = !m_svgIconPath.isEmpty();
    // Zero without an icon, which leaves its room to the text.
    const int iw = hasIcon ? iconSize().width() : 0;
    const int ih = hasIcon ? iconSize().height() : 0;
    const int L = needLeftSpacing() ? S : 0;
    const int G = needMiddleSpacing() ? S : 0;
    const int R = needRightSpacing() ? S : 0;

    if (m_showBackground) {
        const QColor background = backgroundColorForCurrentMode();
        const qreal radius = qreal(NQUStyleCore::instance()->variableIntegral(
            this, QStringLiteral("ICON_AND_TEXT_BUTTON_BACKGROUND_RADIUS")));
        painter.setPen(background);
        painter.setBrush(QBrush(background, Qt::SolidPattern));
        painter.drawRoundedRect(QRectF(0, 0, W, H), radius, radius, Qt::AbsoluteSize);
    }

    QRect iconRect;
    QRect textRect;
    if (m_iconAlignment == IconLeft) {
        iconRect = QRect(QPoint(L, M), QPoint(L + iw - 1, H - 1 - M));
        textRect = QRect(QPoint(L + iw + G, M), QPoint(W - 1 - R, H - 1 - M));
    } else {
        // QRect corners are inclusive, hence the - 1 terms. With W = 100, a 16-pixel icon and gaps
        // of 6, the text spans 6 to 71 and the icon 78 to 93, leaving 72 to 77 free.
        textRect = QRect(QPoint(L, M), QPoint(W - 1 - R - G - iw, H - 1 - M));
        iconRect = QRect(QPoint(W - R - iw, M), QPoint(W - 1 - R, H - 1 - M));
    }

    const QColor color = colorForCurrentMode();
    if (hasIcon) {
        const QPixmap pixmap = imageForCurrentMode();
        if (!pixmap.isNull())
            QIcon(pixmap).paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    if (m_firmwareUpdateAvailable) {
        const int cx = (iconRect.left() + iconRect.right()) / 2;
        const int hw = int(std::round(iw / 2.0));
        const int hh = int(std::round(ih / 2.0));
        // The dot sits right of the icon's centre: for an icon at 78 to 93 the centre is 85 and
        // the dot spans 87 to 92. Without an icon the right edge falls left of the left one, so
        // the rectangle is invalid and no dot is drawn.
        const QRect dot(QPoint(cx + 2, iconRect.top() + 1), QPoint(cx + hw - 1, iconRect.top() + hh - 1));
        if (dot.isValid()) {
            const QColor dotColor = variableColor(QStringLiteral("FIRMWARE_UPDATE_NOTIFICAITON_DOT_COLOR"));
            painter.setPen(dotColor);
            painter.setBrush(QBrush(dotColor, Qt::SolidPattern));
            painter.drawEllipse(dot);
        }
    }
    // The background and the dot change the pen, so the text colour has to be set after them.
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(textRect, int(m_textAlignment | Qt::AlignVCenter),
                     NVTSWidget::elidedText(text(), font(), textRect.width()));
}
