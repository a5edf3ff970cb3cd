// With every library of the program linked, each logging source file has registered its log
// module before main: the table must have room for all of them, and the names that support asks
// users to switch ("NVTSAudioGraphMixer DBG on") are the ones the program registers.
#include "portable-core/log/DebugPrint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The module names of the program's documented list. Each must be registered unless it stands in
// kNotRegistered below with the reason.
const char* const kDocumentedModules[] = {
    "AudioGraph", "CNplAudioProcessor", "CNplRingBuffer", "CNplThread", "NorvaneHelper", "NorvaneSystemInfo",
    "NVAVAudioConverter", "NVAVAudioLevelmeter", "NVAVAudioMixerPCM", "NVAVDevice", "NVAVDeviceCapabilitiesManager",
    "NVAVDeviceCoreAudio", "NVAVDeviceFirmware", "NVAVDeviceUSB", "NVAVEngineSettings", "NVAVFilter",
    "NVAVFilterTemplate", "NVAVLogging", "NVAVManager", "NVAVManager_Factories", "NVAVObject", "NVAVPipeline",
    "NVAVProcessor", "NVAVResult", "NVAVRingBuffer", "NVAVSink", "NVAVSinkAudioRendererAudioUnit", "NVAVSinkPreview",
    "NVAVSource", "NVAVSourceTest", "NVAVThreadedBufferQueue", "NVAVUnit", "NVHAL", "NVQTBaseApplication",
    "NVQTCodesignHelper", "NVQTCodesignHelperMacImp", "NVQTDebugLogsManager", "NVQTMainWindow", "NVQTNetworkMonitor",
    "NVQTNetworkMonitorMacImp", "NVQTPreferenceBase", "NVQTPreferenceWindow", "NVQTRetinaSupport",
    "NVQTSWUpdateDialog", "NVQTSWUpdateDownloader", "NVQTSWUpdateManager", "NVQTSystemTrayIconManager",
    "NVQTTranslationManager", "NVSTAudioEngineGraphInput", "NVTSACESDKChecker", "NVTSAggreateAudioDeviceManager",
    "NVTSApplication", "NVTSApplicationController", "NVTSAudioDevice", "NVTSAudioDeviceBase", "NVTSAudioEngine",
    "NVTSAudioGraphMixer", "NVTSAudioInputBase", "NVTSAudioMixerBase", "NVTSAudioMixerNodeBase",
    "NVTSAudioPluginManager", "NVTSAudioPluginManagerBase", "NVTSAudioUnitEditorWindowController",
    "NVTSAudioUnitEditorWindowControllerBase", "NVTSBazaarHelper", "NVTSBucketNormalizationService",
    "NVTSCaptureKitAppAudio", "NVTSChannelCellAppIconView", "NVTSConfigurationCalculator",
    "NVTSConfigurationObserver", "NVTSCUUpdateContentManager", "NVTSDeviceListViewController",
    "NVTSDeviceObserverAppAudio", "NVTSDeviceObserverBase", "NVTSDeviceObserverSystemAudio",
    "NVTSDownloadedFileHandler", "NVTSEffectsSettingViewController", "NVTSEngineBufferSetting",
    "NVTSEngineConfiguration", "NVTSEngineConfigurationManager", "NVTSEngineItemConfiguration", "NVTSFileWriter",
    "NVTSFilterConfigurationManager", "NVTSFirmwareUpdate", "NVTSFirmwareUpdateManager", "NVTSFirmwareVersion",
    "NVTSIconAndTextButton", "NVTSInputChannelCell", "NVTSIntroWizardView", "NVTSIpcClient", "NVTSIpcServer",
    "NVTSJSONConfigurationConverter", "NVTSJSONConfigurationMappings", "NVTSLaunchAgentManager",
    "NVTSLightApplicationController", "NVTSLightConfigurationObserver", "NVTSLightEngineConfigurationManager",
    "NVTSMainWindow", "NVTSMicrophoneFeatures", "NVTSMicrophoneSetupChangeManager", "NVTSMicSettingsViewController",
    "NVTSMicSettingsWidgetAction", "NVTSMixerView", "NVTSNotificationCenter", "NVTSNotificationWindow", "NVTSOutput",
    "NVTSOutputBase", "NVTSPadlumeCommunicationService", "NVTSPersistentEngineConfigurationManager",
    "NVTSPluginParameterCommunication", "NVTSPowerStateObserverBase", "NVTSPreferenceViewController",
    "NVTSPreferenceWindow", "NVTSSentryWrapper", "NVTSSettingsMigrator", "NVTSSimpleRingBuffer",
    "NVTSSystemDeviceManager", "NVTSTrayIconManager", "NVTSUpdateDialog", "NVTSUpdateManager", "NVTSUsageTracking",
    "NVTSUSBMicrophone", "NVTSUSBMicrophoneBase", "NVTSUSBSettingsReader", "NVTSUSBSettingsWriter",
    "NVTSWizardHighlightAnimation", "NWSServer", "TJSON",
};

// A file that writes no log line registers no module, so these names have none; switching them
// would change nothing.
const struct {
    const char* name;
    const char* reason;
} kNotRegistered[] = {
    // Files that exist and log nothing.
    {"CNplAudioProcessor", "the level processor runs on audio threads, which never log"},
    {"NVTSSimpleRingBuffer", "the application ring runs on the capture and render threads, which never log"},
    {"NVTSBucketNormalizationService", "pure arithmetic on the microphones' dB tables"},
    {"NVTSDeviceObserverBase", "the observer list; its users log"},
    {"NVTSFirmwareVersion", "version parsing and comparison; its users log"},
    {"NVTSLightApplicationController", "its steps log under the controller's module, NVTSApplicationController"},
    {"NVTSLightConfigurationObserver", "it passes the light mode's events on, and what it calls logs"},
    {"NVTSMixerView", "routes the observer's calls to its parts, which log"},
    {"NVTSPreferenceWindow", "the window around the preferences view, which logs"},
    {"NVTSTrayIconManager", "its actions only emit signals"},
    {"NVTSUpdateDialog", "the dialog's texts; the update manager logs"},
    // Names without a source file of their own here.
    {"NVQTNetworkMonitorMacImp", "the other platform's half; this one registers NVQTNetworkMonitorLinuxImp"},
    {"NVTSAudioDeviceBase", "a model class defined in its header alone"},
    {"NVTSAudioPluginManagerBase", "defined in the plug-in manager's header alone"},
    {"NVTSEngineBufferSetting", "a model class defined in its header alone"},
    {"NorvaneHelper", "the Qt library needs no helper file of its own here"},
    // The graph's slot code shares the graph's module, so that one switch covers the whole graph.
    {"NVSTAudioEngineGraphInput", "NVTSAudioEngineGraphInput.cpp logs under AudioGraph"},
};

}  // namespace

TEST(ProgramLogModules, EveryModuleOfTheProgramHasASlot)
{
    int registered = 0;
    for (const auto& info : sDbgInfos)
        registered += info.name != nullptr;
    std::printf("%d of %d log modules registered\n", registered, kDbgModuleCount);

    EXPECT_FALSE(dbgModuleTableFullReported());
    EXPECT_LT(registered, kDbgModuleCount);
    // Modules from the first and the last libraries linked show that the libraries were linked whole.
    for (const char* name : {"NorvaneLog", "NVTSEngineConfigurationManager", "NVTSConfigurationObserver",
                             "NVTSCUUpdateContentManager", "AudioGraph"})
        EXPECT_GE(_dbgGetModuleIndex(name), 0) << name;
}

TEST(ProgramLogModules, TheDocumentedNamesAreRegisteredOrSaidWhyNot)
{
    std::set<std::string> exceptions;
    for (const auto& entry : kNotRegistered) {
        exceptions.insert(entry.name);
        // An exception that is registered after all is stale.
        EXPECT_LT(_dbgGetModuleIndex(entry.name), 0) << entry.name << " is registered: " << entry.reason;
    }
    for (const char* name : kDocumentedModules)
        if (!exceptions.count(name))
            EXPECT_GE(_dbgGetModuleIndex(name), 0) << name;
}
