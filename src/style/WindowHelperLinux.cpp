/*
 * Records what a widget's dynamic properties ask for, and clips windows and detects a compositor
 * without needing a helper object. Each update reads the properties again and overwrites a
 * recorded value only when its property is present with the exact type, so earlier answers stay.
 * The title height is worked out only once a title image exists, and makeTitleImage provides that
 * image. The compositor test goes by Qt's platform name and asks the X server only on xcb.
 */
#include "style/WindowHelperLinux.h"

#include "style/StyleCore.h"
#include "style/svg/SvgImageUtils.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The value of a property when it has the given type, else nothing.
template <typename T>
std::optional<T> typed(const QWidget* widget, const char* name)
{
    // The type must match exactly and nothing is converted: the text "true" or the int 1 in a bool
    // property counts as absent.
    const QVariant value = widget->property(name);
    if (!value.isValid() || value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

// The X screen a Qt screen shows: Qt's xcb screens are named after their outputs, so the number
// comes from the display name (":0.1" is screen 1), as the connection was opened with it.
int x11ScreenNumber()
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    // The dot is searched only after the last colon, so dots in a host name don't count: "a.b:0.2"
    // gives 2, and ":0" has no dot and gives 0.
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

bool x11SelectionOwned(xcb_connection_t* connection, const std::string& name)
{
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (!atom)
        return false;
    // The atom is copied out first, because the reply is heap memory that the caller must free.
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;  // nobody ever made the atom, so nobody owns the selection
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
}  // namespace

NQUWindowHelperLinux::NQUWindowHelperLinux(QWidget* widget) : NQUWindowHelperImp(widget), m_widget(widget) {}

void NQUWindowHelperLinux::update()
{
    ++m_updates;
    if (const auto noZoom = typed<bool>(m_widget, "nqss-win-title-nozoom"))
        m_zoomEnabled = !*noZoom;
    if (const auto noFullScreen = typed<bool>(m_widget, "nqss-win-title-nofullscreen"))
        m_fullScreenAuxiliary = *noFullScreen;
    if (!typed<QString>(m_widget, "nqss-win-title-image"))
        return;
    if (!m_imageMade)
        makeTitleImage();
    if (m_titleImage.isNull())
        return;
    m_titleHidden = true;
    if (const auto height = typed<int>(m_widget, "nqss-win-title-height")) {
        // A height of 40 gives an extra of 12 and a title height of 40. A later 50 still gives 28
        // + 12 = 40, as the first extra is kept. With 28 or less nothing changes.
        const int extra = *height - kStandardTitleHeight;
        if (extra > 0) {
            if (m_accessoryHeight == 0)
                m_accessoryHeight = extra;
            m_titleHeight = kStandardTitleHeight + m_accessoryHeight;
        }
    }
}

void NQUWindowHelperLinux::makeTitleImage()
{
    const QString name = m_widget->property("nqss-win-title-image").toString();
    const auto resolved = NQUStyleCore::instance()->resolveImageURI(
        m_widget, name, QString(), NQUStyleCore::ImgMode(NQUStyleCore::imgAuto | NQUStyleCore::imgMeasure));
    // An unresolved name leaves m_imageMade false, so the next update tries again. Once a file is
    // resolved the flag is set before loading, so one that fails to load isn't read again.
    if (resolved.uri.isEmpty())
        return;
    m_imageMade = true;
    const double ratio = m_widget->devicePixelRatioF();
    QImage image;
    if (resolved.kind & 0x07)
        image.load(resolved.uri);
    else
        image = NQUSvgImageUtils::renderFile(resolved.uri, ratio, 72.0);
    if (image.isNull())
        return;
    // The ratio makes the image's logical size its pixels divided by it: 64 pixels at 2.0 cover 32
    // units.
    image.setDevicePixelRatio(ratio);
    m_titleImage = image;
    m_titleImageSize = resolved.size;
}

void NQUWindowHelperLinux::setMask(QWidget* widget, void* path)
{
    if (!path) {
        widget->clearMask();
        return;
    }
    // The pointer carries no type, so the caller must pass a QPainterPath. Its outline is rounded
    // to whole pixels, since a QRegion holds integers only.
    const QPainterPath& outline = *static_cast<const QPainterPath*>(path);
    widget->setMask(QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill));
}

bool NQUWindowHelperLinux::screenHasCompositor(const QScreen*)
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    return x11SelectionOwned(connection, "_NET_WM_CM_S" + std::to_string(x11ScreenNumber()));
}
