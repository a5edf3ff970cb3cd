#include "app/controller/NVTSPreferences.h"

#include "device-support/NVTSSharedNames.h"

NVTSPreferences* NVTSPreferences::GetInstance()
{
    return dynamic_cast<NVTSPreferences*>(NVQTPreferenceBase::GetInstance());
}

bool NVTSPreferences::getAutoSwitchLocalOutputToDefault() const
{
    return GetBool(NVTSSharedNames::kPrefAutoSwitchLocalOutputToDefault, false);
}

void NVTSPreferences::setAutoSwitchLocalOutputToDefault(bool on)
{
    SetBool(NVTSSharedNames::kPrefAutoSwitchLocalOutputToDefault, on);
}
