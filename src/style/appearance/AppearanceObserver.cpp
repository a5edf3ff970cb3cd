/*
 * Passes each appearance question on to the platform implementation it owns and repeats that
 * object's change signals as its own. The shared instance is built over the Linux implementation,
 * while the constructor accepts another one.
 */
#include "style/appearance/AppearanceObserver.h"

#include "style/appearance/AppearanceObserverLinux.h"

NQUAppearanceObserver* NQUAppearanceObserver::instance()
{
    static NQUAppearanceObserver* const observer =
        new NQUAppearanceObserver(std::make_unique<NQUAppearanceObserverLinux>());
    return observer;
}

NQUAppearanceObserver::NQUAppearanceObserver(std::unique_ptr<NQUAppearanceObserverImp> imp)
    : m_imp(std::move(imp))
{
    connect(m_imp.get(), &NQUAppearanceObserverImp::systemColorsChanged, this,
            &NQUAppearanceObserver::systemColorsChanged);
    connect(m_imp.get(), &NQUAppearanceObserverImp::systemScrollBarsChanged, this,
            &NQUAppearanceObserver::systemScrollBarsChanged);
}

NQUAppearanceObserver::~NQUAppearanceObserver()
{
    // m_imp is destroyed only after this body, so the implementation still exists here. Cutting
    // the connections first keeps its signals from reaching an observer that is being torn down.
    m_imp->disconnect(this);
}

QColor NQUAppearanceObserver::osColor(NQUStyle::OSColor color, NQUStyle::OSColorEffect effect,
                                      NQUStyle::OSTheme theme) const
{
    return m_imp->osColor(color, effect, theme);
}

NQUStyle::OSTheme NQUAppearanceObserver::osInterfaceTheme(NQUStyle::OSThemeScope scope) const
{
    return m_imp->osInterfaceTheme(scope);
}

NQUStyle::OSShowScrollBars NQUAppearanceObserver::osShowScrollBars() const
{
    return m_imp->osShowScrollBars();
}
