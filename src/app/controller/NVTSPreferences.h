// The application's preference store: one typed accessor pair per setting over the preferences
// base (QSettings, native format, user scope). Besides the flat settings it keeps the last
// rectangle of each plug-in editor window ("filterWindowRect_" + effect id, a map of "x", "y",
// "w", "h") and the open state of the microphone settings view's sections.
// Threads: GUI thread.
#pragma once

#include "device-support/geometry/NVCGeometryTypes.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QMap>
#include <QString>

#include <string>

class NVTSPreferences : public NVQTPreferenceBase {
public:
    NVTSPreferences(QSettings::Scope scope, const std::string& organization, const std::string& application);
    ~NVTSPreferences() override;

    // The most recently constructed store while it lives; null otherwise.
    static NVTSPreferences* GetInstance();

    // Removes every key of the store.
    void clear();

    // The choice stored, else autoOpenAtLoginByDefault.
    bool autoOpenAtLogin() const;
    void setAutoOpenAtLogin(bool on);
    // Whether the user ever chose (a value is stored).
    bool autoOpenAtLoginChosen() const;
    // True (the installed program opens at login until the user says otherwise) unless set
    // false: a program run from its build tree adds itself to login only when the user asks.
    bool autoOpenAtLoginByDefault() const { return mAutoOpenAtLoginByDefault; }
    void SetAutoOpenAtLoginByDefault(bool on) { mAutoOpenAtLoginByDefault = on; }
    bool dontShowAlertOnLocalMicChannelUnmute() const;
    void setDontShowAlertOnLocalMicChannelUnmute(bool on);
    bool dontShowAlertOnLocalMicChannelVolumeGreaterZero() const;
    void setDontShowAlertOnLocalMicChannelVolumeGreaterZero(bool on);
    bool dontShowAlertOnDirectMonitorVolumeSmallerOne() const;
    void setDontShowAlertOnDirectMonitorVolumeSmallerOne(bool on);
    bool dontShowAlertOnMicOutputSelected() const;  // key "kDontShowAlertOnMicOutputSelected"
    void setDontShowAlertOnMicOutputSelected(bool on);
    bool dontShowAlertOnSampleRateChange() const;
    void setDontShowAlertOnSampleRateChange(bool on);
    bool dontShowAlertOnFirmwareUpdate() const;
    void setDontShowAlertOnFirmwareUpdate(bool on);
    bool dontShowAlertOnDeleteAudioEffect() const;
    void setDontShowAlertOnDeleteAudioEffect(bool on);
    bool dontShowAlertOnImportAudioEffectPreset() const;
    void setDontShowAlertOnImportAudioEffectPreset(bool on);
    bool dontShowAlertOnAutoScanPlugins() const;
    void setDontShowAlertOnAutoScanPlugins(bool on);
    bool autoScanPlugins() const;
    void setAutoScanPlugins(bool on);
    void setLevelMeterDecayAnimationDelay(int delay);  // carried over from older settings, never read
    bool hasRunElevated() const;
    void setHasRunElevated(bool on);
    bool isInTestMode() const;
    void setIsInTestMode(bool on);
    std::string lastSelectedFirmwarePath() const;
    void setLastSelectedFirmwarePath(const std::string& path);
    bool disableCrashReporting() const;
    void setDisableCrashReporting(bool on);
    std::string anonymousUserIDForCrashReporting() const;
    void setAnonymousUserIDForCrashReporting(const std::string& identifier);
    bool deactivateUsageTracking() const;
    void setDeactivateUsageTracking(bool on);
    bool runningTessaroLight() const;
    bool ACELogEnabled() const;
    std::string getLatestBazaarDownload() const;
    void setLatestBazaarDownload(const std::string& item);
    int getBazaarDownloadCount() const;
    void setBazaarDownloadCount(int count);
    std::string getBazaarDownloadedAssetNames() const;
    void setBazaarDownloadedAssetNames(const std::string& names);
    std::string getBazaarEnvironment() const;
    void setBazaarEnvironment(const std::string& environment);
    // Move the monitor mix to the system's default output when its own device is gone.
    bool getAutoSwitchLocalOutputToDefault() const;
    void setAutoSwitchLocalOutputToDefault(bool on);
    std::string getDidodaZerazozaAudioVolumeData() const;
    void setDidodaZerazozaAudioVolumeData(const std::string& data);
    std::string getDidodaZerazozaAudioVolumeSize() const;
    void setDidodaZerazozaAudioVolumeSize(const std::string& size);
    bool getAddToPadlumeButtonWasClicked() const;
    void setAddToPadlumeButtonWasClicked(bool on);
    bool getHideBlacklistedApps() const;  // default true
    void setHideBlacklistedApps(bool on);
    bool getGroupMultiProcessApps() const;  // default true
    void setGroupMultiProcessApps(bool on);

    // Section name -> whether its toggle is on; stored and replaced as one map.
    QMap<QString, bool> GetMicSectionSettings() const;
    void SetMicSectionSettings(const QMap<QString, bool>& sections);

    // The all-zero rectangle when nothing usable is stored: no key, a missing or non-integer
    // member, or a member equal to INT_MAX.
    NVCRectInteger GetFilterWindowRect(const std::string& effectId) const;
    void SetFilterWindowRect(const NVCRectInteger& rect, const std::string& effectId);
    void RemoveFilterWindowRect(const std::string& effectId);
    // Every key containing "filterWindowRect_".
    void RemoveAllFilterWindowRects();

private:
    bool mAutoOpenAtLoginByDefault = true;
};
