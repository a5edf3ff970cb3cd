/*
 * Starts the crash reporter when the object is constructed and closes it on destruction. Init
 * gathers the release, the database folder and the handler path, hands them over as options, and
 * then attaches a hashed machine id as the user.
 */
#include "app-services/NVTSSentryWrapper.h"

#include "av-engine/AppDataDirectory.h"
#include "crash-reporting/sentry.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/NorvaneSystemInfo.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

NPL_DBG_MODULE("NVTSSentryWrapper");

const char* const NVTSSentryWrapper::kDSNPreferenceKey = "crashReportingDSN";
const char* const NVTSSentryWrapper::kDefaultDSN =
    "https://00000000000000000000000000000000@crash-reports.norvane.com/1000001";

NVTSSentryWrapper::NVTSSentryWrapper() { Init(); }

NVTSSentryWrapper::~NVTSSentryWrapper()
{
    sentry_close();
    mDeviceObserverUSB.reset();
}

void NVTSSentryWrapper::Init()
{
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // A stored preference overrides the built-in address, which also serves when there is no
    // preference object.
    const std::string dsn =
        preferences != nullptr ? preferences->GetString(kDSNPreferenceKey, kDefaultDSN) : std::string(kDefaultDSN);
    const std::string release = "Tessaro@" + NVQTApplicationInformation::GetApplicationVersionString(false);
    const std::string database = NVAVGetAppDataDirectory(true) + "/Sentry";
    const std::string handler =
        NVQTApplicationInformation::GetApplicationExecutablePath() + "/Contents/Resources/crashpad_handler";

    // Everything must be set before sentry_init, which takes ownership of the options; they are
    // neither used nor freed afterwards.
    sentry_options_t* options = sentry_options_new();
    sentry_options_set_release(options, release.c_str());
    sentry_options_set_environment(options, "production");
    sentry_options_set_dsn(options, dsn.c_str());
    sentry_options_set_database_path(options, database.c_str());
    sentry_options_set_handler_path(options, handler.c_str());
    const int result = sentry_init(options);
    // A failed start is only logged: the program carries on, and the user is set all the same.
    if (result != 0)
        NPL_ERR("sentry_init() failed with error %d", result);
    else
        NPL_INF("sentry_init() succeeded");

    // Crash reports and logs carry the salted hash the usage reports use, never the raw id.
    const std::string machineID = NorvaneSystemInfo::GetHashedMachineID();
    sentry_value_t user = sentry_value_new_object();
    sentry_value_set_by_key(user, "id", sentry_value_new_string(machineID.c_str()));
    sentry_set_user(user);
    NPL_INF("Sentry UserID: %s", machineID.c_str());
}

// Ends reporting while the object itself lives on.
void NVTSSentryWrapper::Deinit() { sentry_close(); }
