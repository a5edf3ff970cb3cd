// Identifiers that several subsystems must spell identically: the virtual devices' names and
// UIDs (from the driver's own table), the mix identifiers, the predefined channel groups and
// the microphone input prefix. Include this header rather than repeating a text.
//
// Every constant here is constant-initialised text, so it is valid in any static initialiser of
// any translation unit. The driver's table (NVTSVirtualDeviceNames) builds a copy per
// translation unit at load time, in an order relative to other units that nothing fixes; texts
// taken from it are therefore spelled out here, and a test checks that they agree.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace NVTSSharedNames {

// Mixes.
inline constexpr char kMixIDMonitor[] = "com.norvane.mix.local";
inline constexpr char kMixIDStream[] = "com.norvane.mix.stream";
inline constexpr char kMixIDMicrophoneFX[] = "com.norvane.mix.microphoneFX";

// Output sides of the loop-back pairs the mixes play into, and the aggregate output.
inline constexpr char kStreamOutputUID[] = "NorvaneTessaroStreamOut";
inline constexpr char kMicrophoneFXOutputUID[] = "NorvaneTessaroMicrophoneFXOut";  // UID base + "Out"
inline constexpr char kAggregateOutputUID[] = "com.norvane.tessaro.aggregateoutput";
inline constexpr char kAggregateOutputName[] = "Tessaro Aggregate Output";

// Predefined groups one by one (the list below holds them in order).
inline constexpr char kGroupSystem[] = "Tessaro System";
inline constexpr char kGroupMusic[] = "Tessaro Music";
inline constexpr char kGroupBrowser[] = "Tessaro Browser";
inline constexpr char kGroupVoiceChat[] = "Tessaro Voice Chat";
inline constexpr char kGroupSFX[] = "Tessaro SFX";
inline constexpr char kGroupGame[] = "Tessaro Game";
inline constexpr char kGroupAux1[] = "Tessaro Aux 1";
inline constexpr char kGroupAux2[] = "Tessaro Aux 2";

// The eight predefined channel groups: their identifiers are the channel device names, in
// the canonical order. Built on first use.
inline const std::vector<std::string>& PredefinedInputGroupIDs() {
    static const std::vector<std::string> ids = {kGroupSystem, kGroupMusic, kGroupBrowser, kGroupVoiceChat,
                                                 kGroupSFX,    kGroupGame,  kGroupAux1,    kGroupAux2};
    return ids;
}

// Microphone channel identifiers begin with this text.
inline constexpr char kMicInPrefix[] = "Tessaro Mic In";

// The app-routing content file in the application-data folder: two lists, each an object with
// a "version" (major.minor.patch) and a "list" of application names.
inline constexpr char kAppRoutingInfoFileName[] = "AppRoutingInfo.json";
inline constexpr char kNotRoutableAppsKey[] = "NotRoutableApps";  // audio that cannot be routed
inline constexpr char kBlacklistedAppsKey[] = "BlacklistedApps";  // hidden from the app inputs
inline constexpr char kAppRoutingListKey[] = "list";
inline constexpr char kAppRoutingVersionKey[] = "version";
// Posted after a newer list was saved: "reload" followed by the list's key.
inline constexpr char kReloadNotificationPrefix[] = "reload";
inline constexpr char kReloadNotRoutableAppsNotification[] = "reloadNotRoutableApps";
inline constexpr char kReloadBlacklistedAppsNotification[] = "reloadBlacklistedApps";


// Microphone setting keys: one key names one setting everywhere (the configuration file, the
// hardware settings record, the capability query, the views, the control surface).
inline constexpr char kMicrophoneGain[] = "Microphone Gain";
inline constexpr char kMicrophoneMute[] = "Microphone Mute";
inline constexpr char kMicrophoneOutputVolume[] = "Microphone Output Volume";
inline constexpr char kMicrophoneOutputMute[] = "Microphone Output Mute";
inline constexpr char kMicrophoneDirectMonitorVolume[] = "Microphone DirectMonitor Volume";
inline constexpr char kMicrophonePeakveil[] = "Microphone Peakveil";
inline constexpr char kMicrophoneLowCut[] = "Microphone LowCut";
inline constexpr char kMicrophoneGainLock[] = "Microphone GainLock";
inline constexpr char kMicrophoneLedFlipped[] = "Microphone Led Flipped";
inline constexpr char kMicrophoneDialFunction[] = "Microphone Dial Function";
inline constexpr char kMicrophonePolarization[] = "Microphone Polarization";
inline constexpr char kMicrophonePhantomPower[] = "Microphone Phantom Power";
inline constexpr char kXLRGainReductionLED[] = "XLR Gain Reduction LED";
inline constexpr char kXLRHeadphoneImpedance[] = "XLR Headphone Impedance";
inline constexpr char kXLRLowCutType[] = "XLR Low Cut Type";
inline constexpr char kXLRGeneralColor[] = "XLR General Color";
inline constexpr char kXLRMuteColor[] = "XLR Mute Color";
inline constexpr char kXLRGainReductionColor[] = "XLR Gain Reduction Color";
inline constexpr char kMicrophoneLEDBrightness[] = "Microphone LED Brightness";
inline constexpr char kFirmwareIsWritingFlash[] = "Firmware is writing flash";

// Where each key takes part: stored in the configuration file, a hardware key, answered by
// the model capability query, forwarded to the control surface ("microphoneConfigChanged").
struct MicrophoneSettingKey {
    std::string_view key;
    bool inFile;
    bool hardware;
    bool byModel;
    bool forwarded;
};
inline constexpr std::array<MicrophoneSettingKey, 20> kMicrophoneSettingKeys = {{
    {kMicrophoneGain, true, true, false, true},
    {kMicrophoneMute, true, true, false, true},
    {kMicrophoneOutputVolume, true, true, false, true},
    {kMicrophoneOutputMute, true, false, false, false},
    {kMicrophoneDirectMonitorVolume, true, true, true, true},
    {kMicrophonePeakveil, true, true, true, true},
    {kMicrophoneLowCut, true, true, true, true},
    {kMicrophoneGainLock, true, true, true, true},
    {kMicrophoneLedFlipped, true, true, true, false},
    {kMicrophoneDialFunction, true, true, true, false},
    {kMicrophonePolarization, true, true, true, false},
    {kMicrophonePhantomPower, true, true, true, false},
    {kXLRGainReductionLED, true, true, true, false},
    {kXLRHeadphoneImpedance, true, true, true, false},
    {kXLRLowCutType, true, true, true, true},
    {kXLRGeneralColor, true, true, true, false},
    {kXLRMuteColor, true, true, true, false},
    {kXLRGainReductionColor, true, true, true, false},
    {kMicrophoneLEDBrightness, true, true, true, false},
    {kFirmwareIsWritingFlash, false, true, false, false},
}};

// Channel properties named by control-surface requests.
inline constexpr char kChannelPropertyVolume[] = "Volume";
inline constexpr char kChannelPropertyMute[] = "Mute";
inline constexpr char kChannelPropertyOutputLevel[] = "Output Level";
inline constexpr char kChannelPropertyOutputMute[] = "Output Mute";

// Device identifiers and notification names.
inline constexpr char kSystemDefaultDeviceSuffix[] = "@@SystemDefaultDevice@@";
inline constexpr char kSerialNumberUnknown[] = "@@SERIAL_NUMBER_UNKNOWN@@";
inline constexpr char kAppAudioActivatedSourceID[] = "9999";
inline constexpr char kDeviceObserverNotification[] = "Device ObserverNotification";

// Product names: the display form and the form without blanks are separate constants.
inline constexpr char kApplicationInfoName[] = "Norvane Tessaro";
inline constexpr char kProductDisplayName[] = "Tessaro";
inline constexpr char kProductCompactName[] = "Tessaro";

// The control-surface application's bundle identifier (its application-audio input).
inline constexpr char kControlSurfaceBundleID[] = "com.norvane.Padlume";

// Built-in effects: the sample recorder's effect configuration and the speech enhancement.
inline constexpr char kSampleRecorderName[] = "Norvane Sample Recorder";
inline constexpr char kSampleRecorderVendor[] = "Norvane";
inline constexpr char kSampleRecorderCategory[] = "Fx";
inline constexpr char kSampleRecorderPluginID[] = "/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder";
inline constexpr char kDenoiseEffectName[] = "Vocara";
// Sample-recorder parameters, set and read by name.
inline constexpr char kSampleRecorderRecording[] = "Recording";
inline constexpr char kSampleRecorderHasRecording[] = "Has recording";
inline constexpr char kSampleRecorderPlaying[] = "Playing";
inline constexpr char kSampleRecorderPosition[] = "Position";
inline constexpr char kSampleRecorderResetRecording[] = "Reset recording";
inline constexpr char kSampleRecorderBypass[] = "Bypass";
inline constexpr char kSampleRecorderResetPlayhead[] = "Reset Playhead";
inline constexpr char kSampleRecorderSaveFile[] = "Save file";
// Speech-enhancement parameters.
inline constexpr char kDenoiseEnhancement[] = "Enhancement";
inline constexpr char kDenoiseBypass[] = "Bypass";

// Store glue: texts handed to the store client and the destination placeholders, in the order
// the destination resolution walks them.
inline constexpr char kStoreClientName[] = "tessaro";
inline constexpr char kURLScheme[] = "tessaro://";
inline constexpr char kStoreClientVersionName[] = "tessaro-v2";
inline constexpr char kAudioComponentsPathPlaceholder[] = "%AUDIO_COMPONENTS_PATH%";
inline constexpr char kAudioPluginPresetsPathPlaceholder[] = "%AUDIO_PLUGIN_PRESETS_PATH%";
inline const std::vector<std::string>& DestinationPathPlaceholders() {
    static const std::vector<std::string> placeholders = {kAudioComponentsPathPlaceholder,
                                                          kAudioPluginPresetsPathPlaceholder};
    return placeholders;
}

// Suffix of the program's settings files (compared without regard to case).
inline constexpr char kSettingsFileSuffix[] = ".tessaro";

// JSON-RPC members of the control-surface messages.
inline constexpr char kJsonRpc[] = "jsonrpc";
inline constexpr char kJsonRpcVersion[] = "2.0";
inline constexpr char kJsonRpcID[] = "id";
inline constexpr char kJsonRpcMethod[] = "method";
inline constexpr char kJsonRpcParams[] = "params";
inline constexpr char kJsonRpcResult[] = "result";
inline constexpr char kJsonRpcError[] = "error";
inline constexpr char kJsonRpcCode[] = "code";
inline constexpr char kJsonRpcMessage[] = "message";
inline constexpr char kJsonRpcData[] = "data";

// Preference keys of the Qt application library's preferences base.
inline constexpr char kPrefWindowGeometry[] = "wndGeometry";
inline constexpr char kPrefNumberOfLaunch[] = "NUMBER_OF_LAUNCH";
inline constexpr char kPrefHasBeenLaunchedBefore[] = "hasBeenLaunchedBefore";
inline constexpr char kPrefDontShowAlertOnQuit[] = "msg_box_quit_dont_show_again";
inline constexpr char kPrefPreferredLocalizedLanguage[] = "preferred_localized_language";
inline constexpr char kPrefSkipVersion[] = "sw_update_skip_this_ver";
inline constexpr char kPrefBackgroundCheckForUpdateDisabled[] = "background_check_for_update_disabled";
inline constexpr char kPrefForceImmediateUsageTracking[] = "force_immediate_usage_tracking";

// Preference keys of the application's preferences store.
inline constexpr char kPrefAutoOpenAtLogin[] = "autoOpenAtLogin";
inline constexpr char kPrefDontShowAlertOnLocalMicChannelUnmute[] = "dontShowAlertOnLocalMicChannelUnmute";
inline constexpr char kPrefDontShowAlertOnLocalMicChannelVolumeGreaterZero[] =
    "dontShowAlertOnLocalMicChannelVolumeGreaterZero";
inline constexpr char kPrefDontShowAlertOnDirectMonitorVolumeSmallerOne[] =
    "dontShowAlertOnDirectMonitorVolumeSmallerOne";
inline constexpr char kPrefDontShowAlertOnMicOutputSelected[] = "kDontShowAlertOnMicOutputSelected";  // with the "k"
inline constexpr char kPrefDontShowAlertOnSampleRateChange[] = "dontShowAlertOnSampleRateChange";
inline constexpr char kPrefDontShowAlertOnFirmwareUpdate[] = "dontShowAlertOnFirmwareUpdate";
inline constexpr char kPrefDontShowAlertOnDeleteAudioEffect[] = "dontShowAlertOnDeleteAudioEffect";
inline constexpr char kPrefDontShowAlertOnImportAudioEffectPreset[] = "dontShowAlertOnImportAudioEffectPreset";
inline constexpr char kPrefDontShowAlertOnAutoScanPlugins[] = "dontShowAlertOnAutoScanPlugins";
inline constexpr char kPrefAutoScanPlugins[] = "autoScanPlugins";
inline constexpr char kPrefHasRunElevated[] = "hasRunElevated";
inline constexpr char kPrefLevelMeterDecayAnimationDelay[] = "levelMeterDecayAnimationDelay";
inline constexpr char kPrefTestMode[] = "testMode";
inline constexpr char kPrefLastSelectedFirmwarePath[] = "lastSelectedFirmwarePath";
inline constexpr char kPrefDisableCrashReporting[] = "disableCrashReporting";
inline constexpr char kPrefAnonymousUserIDForCrashReporting[] = "anonymousUserIDForCrashReporting";
inline constexpr char kPrefDeactivateUsageTracking[] = "deactivateUsageTracking";
// Usage analytics service: origin, credentials (no built-in value), extra trusted roots (PEM file).
inline constexpr char kPrefAnalyticsEndpoint[] = "analyticsEndpoint";
inline constexpr char kPrefAnalyticsServiceKey[] = "analyticsServiceKey";
inline constexpr char kPrefAnalyticsServiceSecret[] = "analyticsServiceSecret";
inline constexpr char kPrefAnalyticsTrustedCAFile[] = "analyticsTrustedCAFile";
inline constexpr char kDefaultAnalyticsEndpoint[] = "https://analytics.norvane.com";
inline constexpr char kPrefRunningTessaroLight[] = "runningTessaroLight";
inline constexpr char kPrefMicrophoneSectionSettings[] = "microphoneSectionSettings";
inline constexpr char kPrefEnableACELog[] = "enableACELog";
inline constexpr char kPrefLatestBazaarDownload[] = "latestBazaarDownload";
inline constexpr char kPrefBazaarDownloadCount[] = "bazaarDownloadCount";
inline constexpr char kPrefBazaarDownloadedAssetNames[] = "bazaarDownloadedAssetNames";
inline constexpr char kPrefBazaarEnvironment[] = "bazaar_environment";
inline constexpr char kPrefAutoSwitchLocalOutputToDefault[] = "autoSwitchLocalOutputToDefault";
inline constexpr char kPrefDidodaZerazozaAudioVolumeData[] = "didodaZerazozaAudioVolumeData";
inline constexpr char kPrefDidodaZerazozaAudioVolumeSize[] = "didodaZerazozaAudioVolumeSize";
inline constexpr char kPrefAddToPadlumeButtonWasClicked[] = "addToPadlumeButtonWasClicked";
inline constexpr char kPrefHideBlacklistedApps[] = "hideBlacklistedApps";
inline constexpr char kPrefGroupMultiProcessApps[] = "groupMultiProcessApps";

// Notification after which the engine's mixers are rebuilt with the active configuration.
inline constexpr char kRestartAudioEngineNotification[] = "restartAudioEngine";

}  // namespace NVTSSharedNames
