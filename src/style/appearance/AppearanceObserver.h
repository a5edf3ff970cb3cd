// The process-wide observer of the system appearance: dark or light, the semantic colours
// with their effects, the scroll-bar setting, and signals when they change. It forwards to
// its platform implementation (on Linux the desktop portal's colour scheme).
// Threads: GUI thread. Signals are re-emitted from the implementation through automatic
// connections.
#pragma once

#include "style/Style.h"

#include <QColor>
#include <QObject>

#include <memory>

class NQUAppearanceObserverImp;

class NQUAppearanceObserver : public QObject {
    Q_OBJECT
public:
    // Created on first use, never destroyed.
    static NQUAppearanceObserver* instance();

    // An observer over a given implementation (the tests' way in; the program uses instance()).
    explicit NQUAppearanceObserver(std::unique_ptr<NQUAppearanceObserverImp> imp);
    ~NQUAppearanceObserver() override;

    QColor osColor(NQUStyle::OSColor color, NQUStyle::OSColorEffect effect,
                   NQUStyle::OSTheme theme) const;
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope scope) const;
    NQUStyle::OSShowScrollBars osShowScrollBars() const;

Q_SIGNALS:
    void systemColorsChanged();
    void systemScrollBarsChanged();

private:
    std::unique_ptr<NQUAppearanceObserverImp> m_imp;
};
