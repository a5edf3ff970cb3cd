// The application's preference store over the preferences base. So far the least form: the
// preferences the configuration-observer hub reads.
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTPreferenceBase.h"

class NVTSPreferences : public NVQTPreferenceBase {
public:
    using NVQTPreferenceBase::NVQTPreferenceBase;

    // The most recently constructed store while it lives; null otherwise.
    static NVTSPreferences* GetInstance();

    // Move the monitor mix to the system's default output when its own device is gone.
    bool getAutoSwitchLocalOutputToDefault() const;
    void setAutoSwitchLocalOutputToDefault(bool on);
};
