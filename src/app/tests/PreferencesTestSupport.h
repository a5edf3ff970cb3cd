// The program's preferences store for the window tests: made on first use, kept for the program.
#pragma once

#include "app/controller/NVTSPreferences.h"

#include <QSettings>

namespace windowstest {

inline NVTSPreferences& Preferences() {
    if (!NVTSPreferences::GetInstance()) new NVTSPreferences(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
    return *NVTSPreferences::GetInstance();
}

}  // namespace windowstest
