#include "style/Style.h"

#include <QMetaType>

namespace {

// Registered by name at load, so that "NQUStyle::OSColor" and the others are known to the
// meta-type system before any value of them has been made.
void registerStyleMetaTypes()
{
    qRegisterMetaType<NQUStyle::QtUIFeature>();
    qRegisterMetaType<NQUStyle::QtUIFeatures>();
    qRegisterMetaType<NQUStyle::OSColor>();
    qRegisterMetaType<NQUStyle::OSColorEffect>();
    qRegisterMetaType<NQUStyle::OSShowScrollBars>();
    qRegisterMetaType<NQUStyle::OSThemeScope>();
    qRegisterMetaType<NQUStyle::OSTheme>();
    qRegisterMetaType<NQUStyle::ImageMode>();
    qRegisterMetaType<NQUStyle::LabelLayout>();
    qRegisterMetaType<NQUStyle::OpticalAlignment>();
}
Q_CONSTRUCTOR_FUNCTION(registerStyleMetaTypes)

}  // namespace

// The namespace's meta-object lives in this file, so the registration above is linked in
// wherever the enumerations are used by name.
#include "moc_Style.cpp"
