// The engine's persistent settings: folders, source selectors, per-source settings, processing
// options, their file ("Settings.json", written by the manager) and the change notification to
// registered handlers.
//
// Threads: the record has no lock of its own; its owner serialises reads and writes. The handler
// lists of all records share one process-wide recursive lock, and handlers are called after it
// is released (on the caller's thread, or on a new thread for an asynchronous update).
#pragma once

#include "av-engine/NVAVEngineSettingsRecords.h"

#include <list>
#include <memory>
#include <vector>

class TJSON;
struct NVCSizeInteger;

enum NVAVVideoScalerAlgorithm : int32_t {
    NVAVVideoScalerAlgorithmUnknown = -1,
    NVAVVideoScalerAlgorithmNorvane = 2,
    NVAVVideoScalerAlgorithmIntelVPPSoftware = 3,
};

class NVAVEngineSettings {
public:
    // Defaults; the folders are computed from the application-data folder, not created.
    NVAVEngineSettings();
    NVAVEngineSettings(const NVAVEngineSettings& other);
    // Copies every field but the handler list, which stays this record's own.
    NVAVEngineSettings& operator=(const NVAVEngineSettings& other);

    // Sets the Overrides, Log, EDID and Tmp folders from dataFolder (and creates them). Ok.
    NVAVResult InitFolders(bool create);
    // Ok, OkFileNotFound (defaults kept) or ErrNoData (unreadable). Sources are replaced by the
    // file's; dataFolder moves to the file's folder, whose subfolders are created.
    NVAVResult LoadSettings(const NVAVUTF8String& path);
    // Ok, or ErrNoData when writing failed (the previous file then stays).
    NVAVResult SaveSettings(const NVAVUTF8String& path) const;
    // Reading an earlier document form is not supported: nothing is read. Ok.
    NVAVResult LoadSettingsFromV2(const TJSON& document);
    // No field combination is refused: true.
    bool AreSettingsValid() const;
    // Copies other when it differs (handlers stay) and notifies, on a new thread when asked.
    bool UpdateSettings(const NVAVEngineSettings& other, bool notifyAsync);
    void NotifySettingsChanged();
    void RegisterNotificationHandler(const std::shared_ptr<NVAVSettingsNotificationInterface>& handler);
    void UnregisterNotificationHandler(const std::shared_ptr<NVAVSettingsNotificationInterface>& handler);
    int32_t GetNumNotificationHandlers() const;

    NVAVEngineSourceSettings GetSourceSettings(const NVAVUTF8String& devicePath) const;
    NVAVResult SetSourceSettings(const NVAVUTF8String& devicePath, const NVAVEngineSourceSettings& settings);
    std::vector<NVAVEngineSourceSettings> GetAllSourceSettingsForDevice(const NVAVUTF8String& devicePath) const;

    // Every saved field takes part.
    bool operator==(const NVAVEngineSettings& other) const;
    bool operator!=(const NVAVEngineSettings& other) const { return !(*this == other); }

    static NVAVResult Int64FromJSON(const TJSON& object, const NVAVUTF8String& key, int64_t& value);
    static NVAVResult StringFromJSON(const TJSON& object, const NVAVUTF8String& key, NVAVUTF8String& value);
    static NVAVResult BoolFromJSON(const TJSON& object, const NVAVUTF8String& key, bool& value);
    static NVAVResult DoubleFromJSON(const TJSON& object, const NVAVUTF8String& key, double& value);
    static NVAVResult JSONFromJSON(const TJSON& object, const NVAVUTF8String& key, TJSON& value);
    // Ok and the size (each side truncated to 32 bits) only when the member is a size whose width
    // and height are both above 0; ErrNotFound otherwise, the size untouched.
    static NVAVResult SizeFromJSON(const TJSON& object, const NVAVUTF8String& key, NVCSizeInteger& value);
    // Adds {"width", "height"} under the key. Ok.
    static NVAVResult SizeToJSON(TJSON& object, const NVAVUTF8String& key, const NVCSizeInteger& value);

    // "Norvane" for the short form, "Norvane Systems" otherwise.
    static NVAVUTF8String GetCompanyName(bool shortForm);
    // PRODUCT_NAME_SHORT for the short form, PRODUCT_NAME_LONG otherwise.
    static NVAVUTF8String GetProductName(bool shortForm);

    NVAVUTF8String dataFolder;
    NVAVUTF8String overridesFolder;
    NVAVUTF8String logFolder;
    NVAVUTF8String edidFolder;
    NVAVUTF8String tempFolder;
    NVAVSourceSelector2 primarySource;
    NVAVSourceSelector2 micSource;
    std::vector<NVAVEngineSourceSettings> sources;
    int64_t maxNumberLogFiles = 10;
    bool enableAudioProcessing = true;
    bool audioMute = false;
    bool autoDefaultAudioSelection = true;
    bool autoRestartAudio = false;
    bool previewPageSelected = true;
    NVAVUTF8String screenshotFolder;
    NVAVCastlaneSettings castlane;
    int32_t encoderVideoScaler = NVAVVideoScalerAlgorithmNorvane;
    int32_t sourceVideoScaler = NVAVVideoScalerAlgorithmIntelVPPSoftware;
    int64_t processorAdditionalDelayMs = 20;
    bool processorJitterCompensation = true;
    int64_t modelAdditionalDelayMs = -50;
    bool activateNewLibraryStructure = true;
    int32_t createProjectFile = 1;
    bool activateSidevoxFeature = true;
    bool isSidevoxActivated = false;
    bool liveCommentaryFlag = false;  // never loaded or saved; takes part in equality only
    bool sidevoxEnableMonitoring = false;
    bool sidevoxForceMono = false;
    double liveCommentaryAudioGain = 1.0;
    bool dbgWorkaroundRingBufferFlush = false;
    NVAVVirtualCameraSettings virtualCameraSettings;
    NVAVCameraSettings camera;

private:
    std::list<std::shared_ptr<NVAVSettingsNotificationInterface>> m_notificationHandlers;
};
