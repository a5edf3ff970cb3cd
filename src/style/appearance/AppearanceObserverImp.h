// The platform part under NQUAppearanceObserver: it answers the appearance questions and
// signals changes. osColor is the built-in colour table, which a platform may consult
// first or not at all; the theme and the scroll-bar setting are the platform's own.
// Threads: GUI thread; the signals may be emitted from whatever thread delivers the
// system's notice (the observer's connections are automatic).
#pragma once

#include "style/Style.h"

#include <QColor>
#include <QObject>

class NQUAppearanceObserverImp : public QObject {
    Q_OBJECT
public:
    explicit NQUAppearanceObserverImp(QObject* parent = nullptr);
    ~NQUAppearanceObserverImp() override;

    // The built-in table: invalid for an effect above 4, a colour above 35 or an unknown
    // theme; themeSystem and themeAuto follow osInterfaceTheme(scopeApplication).
    virtual QColor osColor(NQUStyle::OSColor color, NQUStyle::OSColorEffect effect,
                           NQUStyle::OSTheme theme) const;
    virtual NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope scope) const = 0;
    virtual NQUStyle::OSShowScrollBars osShowScrollBars() = 0;

Q_SIGNALS:
    void systemColorsChanged();
    void systemScrollBarsChanged();
};
