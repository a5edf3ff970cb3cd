/*
 * Follows the desktop portal's colour scheme over D-Bus and keeps it as one flag, which
 * osInterfaceTheme reads without touching the bus. The constructor subscribes to changes, then
 * reads the current value with a blocking call. Later changes arrive in onSettingChanged, which
 * updates the flag and then signals. When the bus, the portal or the value is missing, the flag is
 * false and the theme is light.
 */
#include "style/appearance/AppearanceObserverLinux.h"

#include "portable-core/log/DebugPrint.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {

NPL_DBG_MODULE("NQUAppearance");

const char kService[] = "org.freedesktop.portal.Desktop";
const char kPath[] = "/org/freedesktop/portal/desktop";
const char kInterface[] = "org.freedesktop.portal.Settings";
const char kGroup[] = "org.freedesktop.appearance";
const char kColorScheme[] = "color-scheme";
// A portal answers at once; an absent or hung one must not stall start-up.
constexpr int kReadTimeoutMs = 2000;

// Read wraps the value in one or two variants depending on the portal's version.
QVariant unwrap(QVariant value)
{
    // Peels one layer per turn until a plain value is left: a variant in a variant holding 1 takes
    // two turns, a bare 1 none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool isDark(const QVariant& value)
{
    // A value that doesn't convert to a number leaves ok false and counts as light, as does a
    // number other than 1.
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    return ok && scheme == 1;
}

}  // namespace

NQUAppearanceObserverLinux::NQUAppearanceObserverLinux()
    : NQUAppearanceObserverLinux(QDBusConnection::sessionBus())
{
}

NQUAppearanceObserverLinux::NQUAppearanceObserverLinux(const QDBusConnection& bus)
    : m_bus(bus)
{
    // Without a bus there is nothing to subscribe to or read, and m_dark keeps its initial false.
    if (!m_bus.isConnected()) {
        NPL_WRN("No session bus (%s): the appearance stays light",
                qPrintable(m_bus.lastError().message()));
        return;
    }
    // The slot is matched by its parameter types' names, so QDBusVariant must be known by
    // name before the first connect.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing comes before reading, so a change made while the read is under way still arrives
    // as a signal. A failed subscription is only logged: the theme is then read once and not
    // followed.
    if (!m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                       QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString,QString,QDBusVariant)))) {
        NPL_WRN("Cannot follow the desktop portal's settings (%s)",
                qPrintable(m_bus.lastError().message()));
    }
    readColorScheme();
}

NQUAppearanceObserverLinux::~NQUAppearanceObserverLinux()
{
    if (m_bus.isConnected()) {
        // The arguments must match those of the connect call, or the subscription isn't found.
        m_bus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                         QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString,QString,QDBusVariant)));
    }
}

void NQUAppearanceObserverLinux::readColorScheme()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("Read"));
    call << QLatin1String(kGroup) << QLatin1String(kColorScheme);
    // Blocks the calling thread until the reply or the timeout; a timeout comes back as an error
    // message and is handled like a missing portal.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        NPL_WRN("No desktop portal colour scheme (%s): the appearance is light",
                qPrintable(reply.errorMessage()));
        m_dark = false;
        return;
    }
    m_dark = isDark(reply.arguments().constFirst());
}

void NQUAppearanceObserverLinux::onSettingChanged(const QString& group, const QString& key,
                                                  const QDBusVariant& value)
{
    if (group != QLatin1String(kGroup))
        return;
    // Another key of the group leaves m_dark alone but still emits the signal below.
    if (key == QLatin1String(kColorScheme))
        m_dark = isDark(value.variant());
    // Emitted after m_dark is set, so a directly connected slot that asks for the theme gets the
    // new one.
    Q_EMIT systemColorsChanged();
}

NQUStyle::OSTheme NQUAppearanceObserverLinux::osInterfaceTheme(NQUStyle::OSThemeScope) const
{
    return m_dark ? NQUStyle::themeDark : NQUStyle::themeLight;
}

NQUStyle::OSShowScrollBars NQUAppearanceObserverLinux::osShowScrollBars()
{
    return NQUStyle::scrollBarsAlways;
}
