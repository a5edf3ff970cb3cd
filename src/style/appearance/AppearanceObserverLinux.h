// The appearance on Linux: dark when the desktop portal's "org.freedesktop.appearance"
// "color-scheme" is 1 (prefer dark), read once at construction and then followed through the
// portal's SettingChanged signal, which also emits systemColorsChanged. Without a reachable
// portal the theme is light (logged once). System colours are not asked: themeSystem uses the
// built-in table with the current theme. Scroll bars are always shown (scrollBarsAlways).
// Threads: GUI thread (D-Bus signals arrive on the thread the object lives in).
#pragma once

#include "style/appearance/AppearanceObserverImp.h"

#include <QDBusConnection>

class QDBusVariant;

class NQUAppearanceObserverLinux : public NQUAppearanceObserverImp {
    Q_OBJECT
public:
    // Watches the portal on the session bus.
    NQUAppearanceObserverLinux();
    // Watches the portal on the given bus (tests pass a private one).
    explicit NQUAppearanceObserverLinux(const QDBusConnection& bus);
    ~NQUAppearanceObserverLinux() override;

    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope scope) const override;
    NQUStyle::OSShowScrollBars osShowScrollBars() override;

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readColorScheme();

    QDBusConnection m_bus;
    bool m_dark = false;
};
