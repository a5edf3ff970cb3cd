// The system appearance the widget tests run under: dark, scroll bars always shown, and never
// a change, so that screenshots and sheet evaluations do not depend on the machine.
// Threads: GUI thread.
#pragma once

#include "style/appearance/AppearanceObserverImp.h"

class FixedDarkAppearance : public NQUAppearanceObserverImp {
public:
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope) const override { return NQUStyle::themeDark; }
    NQUStyle::OSShowScrollBars osShowScrollBars() override { return NQUStyle::scrollBarsAlways; }
};
