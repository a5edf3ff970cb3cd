/*
 * Maps each application setting to a fixed key and a default, and leaves reading and writing to
 * the preference base. Most accessor pairs are generated by two macros; settings with a changeable
 * default, a single accessor or a structured value are written out. Microphone sections and editor
 * window rectangles are stored as variant maps, converted and checked when read back. A getter
 * that finds no key returns the default without storing it.
 */
#include "app/controller/NVTSPreferences.h"

#include "device-support/NVTSSharedNames.h"

#include <climits>

namespace N = NVTSSharedNames;

namespace {

// Part of the stored key names: changing it would orphan the rectangles already saved, for reading
// and for removal alike.
constexpr char kFilterWindowRectPrefix[] = "filterWindowRect_";

}  // namespace

NVTSPreferences::NVTSPreferences(QSettings::Scope scope, const std::string& organization, const std::string& application)
    : NVQTPreferenceBase(scope, organization, application)
{
}

NVTSPreferences::~NVTSPreferences() = default;

NVTSPreferences* NVTSPreferences::GetInstance()
{
    // Null as well when the current store is a plain base object, so callers have to check the
    // result.
    return dynamic_cast<NVTSPreferences*>(NVQTPreferenceBase::GetInstance());
}

void NVTSPreferences::clear()
{
    for (const QString& key : GetAllKeys())
        Remove(key.toStdString());
}

// Each use defines both accessors over one key, so the getter and setter cannot drift apart. The
// default lives in the getter only, which means that changing it also changes the result for users
// who never stored a value.
#define NVTS_BOOL_PREFERENCE(getter, setter, key, defaultValue)                     \
    bool NVTSPreferences::getter() const { return GetBool(key, defaultValue); }     \
    void NVTSPreferences::setter(bool on) { SetBool(key, on); }
// An absent text reads as an empty string, so callers cannot tell it from a stored empty one.
#define NVTS_TEXT_PREFERENCE(getter, setter, key)                                   \
    std::string NVTSPreferences::getter() const { return GetString(key, {}); }      \
    void NVTSPreferences::setter(const std::string& value) { SetString(key, value); }

// The default is a member and not a constant, so SetAutoOpenAtLoginByDefault has to run before the
// first read that depends on it.
bool NVTSPreferences::autoOpenAtLogin() const { return GetBool(N::kPrefAutoOpenAtLogin, mAutoOpenAtLoginByDefault); }
void NVTSPreferences::setAutoOpenAtLogin(bool on) { SetBool(N::kPrefAutoOpenAtLogin, on); }
bool NVTSPreferences::autoOpenAtLoginChosen() const
{
    // Looks for the key and not its value: a stored false is a choice too, while autoOpenAtLogin
    // alone cannot tell it from a default of false.
    return GetAllKeys().contains(QString::fromLatin1(N::kPrefAutoOpenAtLogin));
}
// For the alert settings false means that the alert is still shown, so a fresh store silences
// nothing. The first four share their keys with the questions of NVTSPolicyDelegate; setting one
// to true makes askWithoutWaiting allow that change at once.
NVTS_BOOL_PREFERENCE(dontShowAlertOnLocalMicChannelUnmute, setDontShowAlertOnLocalMicChannelUnmute,
                     N::kPrefDontShowAlertOnLocalMicChannelUnmute, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnLocalMicChannelVolumeGreaterZero, setDontShowAlertOnLocalMicChannelVolumeGreaterZero,
                     N::kPrefDontShowAlertOnLocalMicChannelVolumeGreaterZero, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnDirectMonitorVolumeSmallerOne, setDontShowAlertOnDirectMonitorVolumeSmallerOne,
                     N::kPrefDontShowAlertOnDirectMonitorVolumeSmallerOne, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnMicOutputSelected, setDontShowAlertOnMicOutputSelected,
                     N::kPrefDontShowAlertOnMicOutputSelected, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnSampleRateChange, setDontShowAlertOnSampleRateChange,
                     N::kPrefDontShowAlertOnSampleRateChange, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnFirmwareUpdate, setDontShowAlertOnFirmwareUpdate,
                     N::kPrefDontShowAlertOnFirmwareUpdate, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnDeleteAudioEffect, setDontShowAlertOnDeleteAudioEffect,
                     N::kPrefDontShowAlertOnDeleteAudioEffect, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnImportAudioEffectPreset, setDontShowAlertOnImportAudioEffectPreset,
                     N::kPrefDontShowAlertOnImportAudioEffectPreset, false)
NVTS_BOOL_PREFERENCE(dontShowAlertOnAutoScanPlugins, setDontShowAlertOnAutoScanPlugins,
                     N::kPrefDontShowAlertOnAutoScanPlugins, false)
NVTS_BOOL_PREFERENCE(autoScanPlugins, setAutoScanPlugins, N::kPrefAutoScanPlugins, false)
NVTS_BOOL_PREFERENCE(hasRunElevated, setHasRunElevated, N::kPrefHasRunElevated, false)
NVTS_BOOL_PREFERENCE(isInTestMode, setIsInTestMode, N::kPrefTestMode, false)
NVTS_TEXT_PREFERENCE(lastSelectedFirmwarePath, setLastSelectedFirmwarePath, N::kPrefLastSelectedFirmwarePath)
NVTS_BOOL_PREFERENCE(disableCrashReporting, setDisableCrashReporting, N::kPrefDisableCrashReporting, false)
NVTS_TEXT_PREFERENCE(anonymousUserIDForCrashReporting, setAnonymousUserIDForCrashReporting,
                     N::kPrefAnonymousUserIDForCrashReporting)
NVTS_BOOL_PREFERENCE(deactivateUsageTracking, setDeactivateUsageTracking, N::kPrefDeactivateUsageTracking, false)
NVTS_TEXT_PREFERENCE(getLatestBazaarDownload, setLatestBazaarDownload, N::kPrefLatestBazaarDownload)
NVTS_TEXT_PREFERENCE(getBazaarDownloadedAssetNames, setBazaarDownloadedAssetNames, N::kPrefBazaarDownloadedAssetNames)
NVTS_TEXT_PREFERENCE(getBazaarEnvironment, setBazaarEnvironment, N::kPrefBazaarEnvironment)
NVTS_BOOL_PREFERENCE(getAutoSwitchLocalOutputToDefault, setAutoSwitchLocalOutputToDefault,
                     N::kPrefAutoSwitchLocalOutputToDefault, false)
NVTS_TEXT_PREFERENCE(getDidodaZerazozaAudioVolumeData, setDidodaZerazozaAudioVolumeData,
                     N::kPrefDidodaZerazozaAudioVolumeData)
NVTS_TEXT_PREFERENCE(getDidodaZerazozaAudioVolumeSize, setDidodaZerazozaAudioVolumeSize,
                     N::kPrefDidodaZerazozaAudioVolumeSize)
NVTS_BOOL_PREFERENCE(getAddToPadlumeButtonWasClicked, setAddToPadlumeButtonWasClicked,
                     N::kPrefAddToPadlumeButtonWasClicked, false)
NVTS_BOOL_PREFERENCE(getHideBlacklistedApps, setHideBlacklistedApps, N::kPrefHideBlacklistedApps, true)
NVTS_BOOL_PREFERENCE(getGroupMultiProcessApps, setGroupMultiProcessApps, N::kPrefGroupMultiProcessApps, true)

#undef NVTS_BOOL_PREFERENCE
#undef NVTS_TEXT_PREFERENCE

void NVTSPreferences::setLevelMeterDecayAnimationDelay(int delay)
{
    SetInt(N::kPrefLevelMeterDecayAnimationDelay, delay);
}

// The tray icon manager reads the same key with the same default through the preference base, so
// the two have to stay in step.
bool NVTSPreferences::runningTessaroLight() const { return GetBool(N::kPrefRunningTessaroLight, false); }

bool NVTSPreferences::ACELogEnabled() const { return GetBool(N::kPrefEnableACELog, false); }

int NVTSPreferences::getBazaarDownloadCount() const { return GetInt(N::kPrefBazaarDownloadCount, 0); }

void NVTSPreferences::setBazaarDownloadCount(int count) { SetInt(N::kPrefBazaarDownloadCount, count); }

QMap<QString, bool> NVTSPreferences::GetMicSectionSettings() const
{
    QMap<QString, bool> sections;
    const QVariantMap stored = GetMap(N::kPrefMicrophoneSectionSettings);
    // Values go through QVariant's boolean conversion, under which the texts "false" and "0" and
    // an empty text give false. This matters where a settings backend hands values back as text.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        sections.insert(it.key(), it.value().toBool());
    return sections;
}

void NVTSPreferences::SetMicSectionSettings(const QMap<QString, bool>& sections)
{
    // Built from the given map alone, so a section left out of it loses its stored state. To
    // change one section, read the map, alter the entry and store it whole.
    QVariantMap stored;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        stored.insert(it.key(), QVariant(it.value()));
    SetMap(N::kPrefMicrophoneSectionSettings, stored);
}

NVCRectInteger NVTSPreferences::GetFilterWindowRect(const std::string& effectId) const
{
    const QVariantMap stored = GetMap(kFilterWindowRectPrefix + effectId);
    // The values are gathered first and returned only when all four are good, so a half-read
    // rectangle never gets out. Example: x 10, y 20 and w 640 without h gives the all-zero
    // rectangle, not 10, 20, 640, 0.
    int values[4] = {};
    const char* const names[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const auto found = stored.constFind(QLatin1String(names[i]));
        if (found == stored.cend())
            return {};
        bool ok = false;
        // A number stored as text, such as "640", converts as well; text that is no integer clears
        // the flag.
        values[i] = found->toInt(&ok);
        if (!ok || values[i] == INT_MAX)
            return {};
    }
    return NVCRectInteger{values[0], values[1], values[2], values[3]};
}

void NVTSPreferences::SetFilterWindowRect(const NVCRectInteger& rect, const std::string& effectId)
{
    // The four names must match those GetFilterWindowRect looks for. A member equal to INT_MAX is
    // stored as it is, but makes the whole rectangle read back as absent.
    QVariantMap stored;
    stored.insert(QStringLiteral("x"), QVariant(qint32(rect.x)));
    stored.insert(QStringLiteral("y"), QVariant(qint32(rect.y)));
    stored.insert(QStringLiteral("w"), QVariant(qint32(rect.width)));
    stored.insert(QStringLiteral("h"), QVariant(qint32(rect.height)));
    SetMap(kFilterWindowRectPrefix + effectId, stored);
}

void NVTSPreferences::RemoveFilterWindowRect(const std::string& effectId) { Remove(kFilterWindowRectPrefix + effectId); }

void NVTSPreferences::RemoveAllFilterWindowRects()
{
    // The prefix may stand anywhere in the key, so unrelated settings must not have it in their
    // names.
    for (const QString& key : GetAllKeys())
        if (key.contains(QLatin1String(kFilterWindowRectPrefix), Qt::CaseSensitive))
            Remove(key.toStdString());
}
