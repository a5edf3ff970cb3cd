/*
 * Keeps the engine settings as one record, moves it between memory and a JSON file, and tells
 * registered handlers when it changes. Loading works key by key, and a missing or null key brings
 * no new value, so what the record already holds serves as the default. Saving writes a whole
 * document in a fixed key order. UpdateSettings compares, copies and then notifies, so equality
 * and assignment have to cover the same fields. The handler lists of all records share one lock,
 * taken to register, unregister, count and notify.
 */
#include "av-engine/NVAVEngineSettings.h"

#include "av-engine/NVAVEngineSettingsConstants.h"
#include "device-support/capabilities/NVAVDeviceCapabilities.h"
#include "device-support/geometry/NVCGeometryTypes.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/json/CNplJsonFile.h"
#include "portable-core/json/TJSON.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

NPL_DBG_MODULE("NVAVEngineSettings");

namespace {

// One mutex serves the handler lists of every settings record in the process. It is recursive, so
// a thread that already holds it can enter another of the locking methods without blocking itself.
// As a function-local static it is built on first use, whichever thread comes first.
std::recursive_mutex& sNotificationHandlerListLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// A note for people who open the settings file: SaveSettings writes it beside both scaler values,
// and LoadSettings does not read it back.
const char kScalerInfo[] = "NVAVVideoScalerAlgorithm { Unknown = -1, Norvane = 2, IntelVPPSoftware = 3) };";
// The extra processor delay of one capture-card model.
const char kModelAdditionalDelayKey[] = "captureCardAdditionalDelayMs";

// The key order of the saved file, handed to SetMemberOrder at the end of SaveSettings. It holds
// the same keys that SaveSettings adds, so a key added, renamed or removed there has to change
// here as well.
const std::vector<std::string>& FileKeys()
{
    static const std::vector<std::string> keys = {"version",
                                                  "primarySource",
                                                  "micSource",
                                                  "sources",
                                                  "maxNumberLogFiles",
                                                  "enableAudioProcessing",
                                                  "audioMute",
                                                  "autoDefaultAudioSelection",
                                                  "autoRestartAudio",
                                                  "previewPageSelected",
                                                  "screenshotFolder",
                                                  "castlane",
                                                  "encoderVideoScaler",
                                                  "sourceVideoScaler",
                                                  "encoderVideoScalerInfo",
                                                  "sourceVideoScalerInfo",
                                                  "processorAdditionalDelayMs",
                                                  "processorJitterCompensation",
                                                  kModelAdditionalDelayKey,
                                                  "activateNewLibraryStructure",
                                                  "createProjectFile",
                                                  "activateSidevoxFeature",
                                                  "sidevoxEnableMonitoring",
                                                  "liveCommentaryAudioGain",
                                                  "isSidevoxActivated",
                                                  "sidevoxForceMono",
                                                  "dbgWorkaroundRingBufferFlush",
                                                  "virtualCameraSettings",
                                                  "camera"};
    return keys;
}

}  // namespace

// Adds a record under the key by turning it into text and parsing that text again. An empty text
// or one that does not parse leaves the key out of the target and gives ErrInvalidParameter.
// SaveSettings ignores that result, so one bad record does not stop the save; on the next load its
// key is missing and the record keeps the values it has then.
static NVAVResult _AddJSONObject(const NVAVJSONSerializationInterface& record, const NVAVUTF8String& key,
                                 TJSON& target)
{
    NVAVResult result = NVAVResult::ErrInvalidParameter;
    const std::string text = record.ToJSON();
    if (!text.empty()) {
        TJSON value = TJSON::TJSONObject(text.c_str());
        if (value.IsValidAndNotNull()) {
            target.Add(key, value);
            result = NVAVResult::Ok;
        }
    }
    result.LogError("%s", key.c_str());
    return result;
}

NVAVEngineSettings::NVAVEngineSettings()
    : dataFolder(NVAVGetAppDataDirectory(false)), screenshotFolder(NVAVGetDesktopDirectory())
{
    // Works out the folder paths without creating anything on disk. It needs dataFolder, which the
    // initialiser list has set by now.
    InitFolders(false);
}

// The new record starts with an empty handler list and the assignment does not copy the other's,
// so changes to a copy do not reach the handlers of the original.
NVAVEngineSettings::NVAVEngineSettings(const NVAVEngineSettings& other)
{
    *this = other;
}

// Copies field by field, so a new setting must be added here and in operator==. Left out here,
// UpdateSettings would report a change but lose the new value; left out there, a change to that
// setting alone would be taken for no change.
NVAVEngineSettings& NVAVEngineSettings::operator=(const NVAVEngineSettings& other)
{
    if (this == &other)
        return *this;
    // Everything but the handler list: handlers registered with this record stay registered.
    auto handlers = std::move(m_notificationHandlers);
    dataFolder = other.dataFolder;
    overridesFolder = other.overridesFolder;
    logFolder = other.logFolder;
    edidFolder = other.edidFolder;
    tempFolder = other.tempFolder;
    primarySource = other.primarySource;
    micSource = other.micSource;
    sources = other.sources;
    maxNumberLogFiles = other.maxNumberLogFiles;
    enableAudioProcessing = other.enableAudioProcessing;
    audioMute = other.audioMute;
    autoDefaultAudioSelection = other.autoDefaultAudioSelection;
    autoRestartAudio = other.autoRestartAudio;
    previewPageSelected = other.previewPageSelected;
    screenshotFolder = other.screenshotFolder;
    castlane = other.castlane;
    encoderVideoScaler = other.encoderVideoScaler;
    sourceVideoScaler = other.sourceVideoScaler;
    processorAdditionalDelayMs = other.processorAdditionalDelayMs;
    processorJitterCompensation = other.processorJitterCompensation;
    modelAdditionalDelayMs = other.modelAdditionalDelayMs;
    activateNewLibraryStructure = other.activateNewLibraryStructure;
    createProjectFile = other.createProjectFile;
    activateSidevoxFeature = other.activateSidevoxFeature;
    isSidevoxActivated = other.isSidevoxActivated;
    liveCommentaryFlag = other.liveCommentaryFlag;
    sidevoxEnableMonitoring = other.sidevoxEnableMonitoring;
    sidevoxForceMono = other.sidevoxForceMono;
    liveCommentaryAudioGain = other.liveCommentaryAudioGain;
    dbgWorkaroundRingBufferFlush = other.dbgWorkaroundRingBufferFlush;
    virtualCameraSettings = other.virtualCameraSettings;
    camera = other.camera;
    m_notificationHandlers = std::move(handlers);
    return *this;
}

// Compares every field that operator= copies. The handler lists do not count, so two records with
// different handlers can be equal.
bool NVAVEngineSettings::operator==(const NVAVEngineSettings& o) const
{
    return dataFolder == o.dataFolder && overridesFolder == o.overridesFolder && logFolder == o.logFolder &&
           edidFolder == o.edidFolder && tempFolder == o.tempFolder && primarySource == o.primarySource &&
           micSource == o.micSource && sources == o.sources && maxNumberLogFiles == o.maxNumberLogFiles &&
           enableAudioProcessing == o.enableAudioProcessing && audioMute == o.audioMute &&
           autoDefaultAudioSelection == o.autoDefaultAudioSelection && autoRestartAudio == o.autoRestartAudio &&
           previewPageSelected == o.previewPageSelected && screenshotFolder == o.screenshotFolder &&
           castlane == o.castlane && encoderVideoScaler == o.encoderVideoScaler &&
           sourceVideoScaler == o.sourceVideoScaler && processorAdditionalDelayMs == o.processorAdditionalDelayMs &&
           processorJitterCompensation == o.processorJitterCompensation &&
           modelAdditionalDelayMs == o.modelAdditionalDelayMs &&
           activateNewLibraryStructure == o.activateNewLibraryStructure && createProjectFile == o.createProjectFile &&
           activateSidevoxFeature == o.activateSidevoxFeature && sidevoxEnableMonitoring == o.sidevoxEnableMonitoring &&
           liveCommentaryAudioGain == o.liveCommentaryAudioGain && isSidevoxActivated == o.isSidevoxActivated &&
           liveCommentaryFlag == o.liveCommentaryFlag && sidevoxForceMono == o.sidevoxForceMono &&
           dbgWorkaroundRingBufferFlush == o.dbgWorkaroundRingBufferFlush &&
           virtualCameraSettings == o.virtualCameraSettings && camera == o.camera;
}

// Derives the four working folders from dataFolder, so it has to run again whenever dataFolder
// changes, as LoadSettings does. The result is Ok even when a folder could not be created.
NVAVResult NVAVEngineSettings::InitFolders(bool create)
{
    // The two arrays are matched by index: entry 1 pairs logFolder with "Log", so with a
    // dataFolder of /data the log folder is Log below /data. A new folder needs an entry in both
    // and a higher loop limit.
    NVAVUTF8String* folders[] = {&overridesFolder, &logFolder, &edidFolder, &tempFolder};
    const char* names[] = {"Overrides", "Log", "EDID", "Tmp"};
    for (int i = 0; i < 4; ++i) {
        *folders[i] = NplFile_AddPathComponent(dataFolder, names[i]);
        if (create)
            NplFile_CreateFolder(*folders[i], true);
    }
    return NVAVResult::Ok;
}

// Reads the file into this record and makes the file's own folder the data folder. A missing file
// is not a failure: the settings stay as they are, the folders are still set up, and the result is
// OkFileNotFound. No handler is notified from here.
NVAVResult NVAVEngineSettings::LoadSettings(const NVAVUTF8String& path)
{
    // Asked once and kept, because the return value at the end depends on it too.
    const bool exists = NplFile_FileExists(path);
    if (!exists) {
        NPL_WRN("Settings file not found <%s>", path.c_str());
    } else {
        TJSON document;
        // This return comes before the first assignment, so a file that cannot be read or parsed
        // leaves the settings and the folders as they were.
        if (!CNplJsonFile::ImportFromFile(path, document))
            return NVAVResult::ErrNoData;
        // Scratch variables shared by the readers below. Each reader uses them only after a
        // successful lookup, so a value left from an earlier key is not taken for the present one.
        TJSON value;
        int64_t number = 0;
        auto readObject = [&](const char* key, NVAVJSONSerializationInterface& record) {
            if (JSONFromJSON(document, key, value).Succeeded())
                record.FromJSON(value.ToString());
        };
        // The generic parameter lets one reader serve integer fields of different types: the
        // number is read as 64 bits and then cast to the field's own type.
        auto readInt = [&](const char* key, auto& field) {
            if (Int64FromJSON(document, key, number).Succeeded())
                field = static_cast<std::remove_reference_t<decltype(field)>>(number);
        };
        // Passes the field itself, which is sound because BoolFromJSON writes to it only when the
        // key is there.
        auto readBool = [&](const char* key, bool& field) { BoolFromJSON(document, key, field); };

        readInt("version", number);
        readObject("primarySource", primarySource);
        readObject("micSource", micSource);
        // A missing "sources", or one that is not an array, keeps the present list, while an empty
        // array empties it.
        if (JSONFromJSON(document, "sources", value).Succeeded() && value.IsArray()) {
            // A reload replaces the sources instead of appending duplicates.
            sources.clear();
            for (int i = 0; i < value.GetCount(); ++i) {
                NVAVEngineSourceSettings entry;
                entry.FromJSON(value.GetSubObjectf("[%d]", i).ToString());
                sources.push_back(entry);
            }
        }
        readInt("maxNumberLogFiles", maxNumberLogFiles);
        readBool("enableAudioProcessing", enableAudioProcessing);
        readBool("audioMute", audioMute);
        readBool("autoDefaultAudioSelection", autoDefaultAudioSelection);
        readBool("autoRestartAudio", autoRestartAudio);
        readBool("previewPageSelected", previewPageSelected);
        // This record, like virtualCameraSettings and camera below, is replaced as a whole by a
        // newly built one, whereas primarySource and micSource are read in place.
        if (JSONFromJSON(document, "castlane", value).Succeeded())
            castlane = NVAVCastlaneSettings::FromJSONInternal(value.ToString());
        // Starts from the present value, so a missing key still passes through the mapping below
        // with the value the record already had.
        int64_t scaler = encoderVideoScaler;
        Int64FromJSON(document, "encoderVideoScaler", scaler);
        // The unsigned cast makes one comparison pick out 0, 1 and 2, which all become Norvane. A
        // stored -1 turns into a huge unsigned number, fails the test and stays -1; a 3 stays 3.
        encoderVideoScaler = static_cast<uint64_t>(scaler) < 3 ? NVAVVideoScalerAlgorithmNorvane : int32_t(scaler);
        scaler = sourceVideoScaler;
        Int64FromJSON(document, "sourceVideoScaler", scaler);
        sourceVideoScaler = static_cast<int32_t>(scaler);
        if (static_cast<uint64_t>(scaler) <= 1)
            encoderVideoScaler = NVAVVideoScalerAlgorithmNorvane;
        readInt("processorAdditionalDelayMs", processorAdditionalDelayMs);
        readBool("processorJitterCompensation", processorJitterCompensation);
        readInt(kModelAdditionalDelayKey, modelAdditionalDelayMs);
        readBool("activateNewLibraryStructure", activateNewLibraryStructure);
        readInt("createProjectFile", createProjectFile);
        readBool("activateSidevoxFeature", activateSidevoxFeature);
        readBool("sidevoxEnableMonitoring", sidevoxEnableMonitoring);
        readBool("isSidevoxActivated", isSidevoxActivated);
        readBool("sidevoxForceMono", sidevoxForceMono);
        DoubleFromJSON(document, "liveCommentaryAudioGain", liveCommentaryAudioGain);
        // Has to follow the reads above, because it overrules them: a file with
        // activateSidevoxFeature false and isSidevoxActivated true ends with both false.
        // sidevoxForceMono and the gain keep what was read.
        if (!activateSidevoxFeature) {
            sidevoxEnableMonitoring = false;
            isSidevoxActivated = false;
        }
        readBool("dbgWorkaroundRingBufferFlush", dbgWorkaroundRingBufferFlush);
        if (JSONFromJSON(document, "virtualCameraSettings", value).Succeeded())
            virtualCameraSettings = NVAVVirtualCameraSettings::FromJSONInternal(value.ToString());
        if (JSONFromJSON(document, "camera", value).Succeeded())
            camera = NVAVCameraSettings::FromJSONInternal(value.ToString());
    }
    // The data folder follows the location of the settings file, not anything stored in it:
    // /a/b/settings.json gives /a/b. This runs for a missing file too, so the working folders
    // exist before the first save.
    const auto slash = path.rfind('/');
    dataFolder = slash == std::string::npos ? path : path.substr(0, slash);
    InitFolders(true);
    return exists ? NVAVResult::Ok : NVAVResult::OkFileNotFound;
}

// Builds the complete document in memory before it touches the disk. The record is only read, and
// a failed export is reported as ErrNoData.
NVAVResult NVAVEngineSettings::SaveSettings(const NVAVUTF8String& path) const
{
    TJSON document = TJSON::TJSONObject();
    // Written as 3 whatever version the loaded file carried, since the record does not keep that
    // number.
    document.AddInt("version", 3);
    _AddJSONObject(primarySource, "primarySource", document);
    _AddJSONObject(micSource, "micSource", document);
    TJSON list = TJSON::TJSONArray();
    // A source that gives no text, or text that does not parse, is skipped so that the others are
    // still saved; the next load then has no entry for it.
    for (const auto& entry : sources) {
        const std::string text = entry.ToJSON();
        if (text.empty())
            continue;
        TJSON value = TJSON::TJSONObject(text.c_str());
        if (!value.IsValidAndNotNull())
            continue;
        NVAVEngineSourceSettings::OrderMembers(value);
        list.Add(value);
    }
    document.Add("sources", list);
    document.AddInt("maxNumberLogFiles", maxNumberLogFiles);
    document.AddBool("enableAudioProcessing", enableAudioProcessing);
    document.AddBool("audioMute", audioMute);
    document.AddBool("autoDefaultAudioSelection", autoDefaultAudioSelection);
    document.AddBool("autoRestartAudio", autoRestartAudio);
    document.AddBool("previewPageSelected", previewPageSelected);
    document.AddString("screenshotFolder", screenshotFolder);
    _AddJSONObject(castlane, "castlane", document);
    document.AddInt("encoderVideoScaler", encoderVideoScaler);
    document.AddInt("sourceVideoScaler", sourceVideoScaler);
    document.AddString("encoderVideoScalerInfo", kScalerInfo);
    document.AddString("sourceVideoScalerInfo", kScalerInfo);
    document.AddInt("processorAdditionalDelayMs", processorAdditionalDelayMs);
    document.AddBool("processorJitterCompensation", processorJitterCompensation);
    document.AddInt(kModelAdditionalDelayKey, modelAdditionalDelayMs);
    document.AddBool("activateNewLibraryStructure", activateNewLibraryStructure);
    document.AddInt("createProjectFile", createProjectFile);
    // Written when false too, so a switched-off feature stays off after a reload.
    document.AddBool("activateSidevoxFeature", activateSidevoxFeature);
    document.AddBool("sidevoxEnableMonitoring", sidevoxEnableMonitoring);
    document.AddDouble("liveCommentaryAudioGain", liveCommentaryAudioGain);
    document.AddBool("isSidevoxActivated", isSidevoxActivated);
    document.AddBool("sidevoxForceMono", sidevoxForceMono);
    document.AddBool("dbgWorkaroundRingBufferFlush", dbgWorkaroundRingBufferFlush);
    _AddJSONObject(virtualCameraSettings, "virtualCameraSettings", document);
    _AddJSONObject(camera, "camera", document);
    document.SetMemberOrder(FileKeys());
    // The export writes a temporary file beside the target and renames it over the target.
    return CNplJsonFile::ExportToFile(path, document) ? NVAVResult::Ok : NVAVResult::ErrNoData;
}

NVAVResult NVAVEngineSettings::LoadSettingsFromV2(const TJSON&)
{
    return NVAVResult::Ok;
}

bool NVAVEngineSettings::AreSettingsValid() const
{
    return true;
}

// Returns true only if something differed, and handlers hear of nothing otherwise. The copy is
// finished before any handler runs, so they see the new values. With notifyAsync false they run on
// the caller's thread before this returns; with true they run on a detached thread that uses this
// record, which must therefore outlive the notification.
bool NVAVEngineSettings::UpdateSettings(const NVAVEngineSettings& other, bool notifyAsync)
{
    if (*this == other)
        return false;
    *this = other;
    if (notifyAsync)
        std::thread([this] { NotifySettingsChanged(); }).detach();
    else
        NotifySettingsChanged();
    return true;
}

void NVAVEngineSettings::NotifySettingsChanged()
{
    // Works on a copy of the list and calls the handlers after the lock is released. A handler may
    // therefore register or unregister without disturbing the loop, and a slow one does not block
    // other threads at the lock. The copied shared pointers keep each handler alive until the loop
    // ends, so one unregistered meanwhile can still get this call.
    std::list<std::shared_ptr<NVAVSettingsNotificationInterface>> handlers;
    {
        std::lock_guard<std::recursive_mutex> lock(sNotificationHandlerListLock());
        handlers = m_notificationHandlers;
    }
    for (const auto& handler : handlers)
        handler->NotifySettingsChanged(*this);
}

// A null handler is ignored. Duplicates are not filtered: a handler registered twice is called
// twice for each change.
void NVAVEngineSettings::RegisterNotificationHandler(const std::shared_ptr<NVAVSettingsNotificationInterface>& handler)
{
    if (!handler)
        return;
    std::lock_guard<std::recursive_mutex> lock(sNotificationHandlerListLock());
    m_notificationHandlers.push_back(handler);
}

void NVAVEngineSettings::UnregisterNotificationHandler(
    const std::shared_ptr<NVAVSettingsNotificationInterface>& handler)
{
    if (!handler)
        return;
    std::lock_guard<std::recursive_mutex> lock(sNotificationHandlerListLock());
    // Removes every entry for this handler, so a single call undoes two registrations. An unknown
    // handler changes nothing.
    m_notificationHandlers.remove(handler);
}

// Counts registrations, so a handler registered twice counts as 2.
int32_t NVAVEngineSettings::GetNumNotificationHandlers() const
{
    std::lock_guard<std::recursive_mutex> lock(sNotificationHandlerListLock());
    return static_cast<int32_t>(m_notificationHandlers.size());
}

// Returns a copy, so edits reach the record only through SetSourceSettings. For a path without an
// entry it makes up default settings and does not store them; a mere query leaves the list, and
// with it the saved file, unchanged.
NVAVEngineSourceSettings NVAVEngineSettings::GetSourceSettings(const NVAVUTF8String& devicePath) const
{
    for (const auto& entry : sources)
        if (entry.id == devicePath)
            return entry;
    NVAVEngineSourceSettings made;
    const auto type = NVAV_GetNorvaneDeviceTypeFromDevicePath(devicePath);
    // These two device types start with edidMode 1 instead of the default. This matters only until
    // an entry is stored, since a stored entry is returned as it is.
    if (type == 18 || type == 19)
        made.edidMode = 1;
    return made;
}

NVAVResult NVAVEngineSettings::SetSourceSettings(const NVAVUTF8String& devicePath,
                                                 const NVAVEngineSourceSettings& settings)
{
    for (auto& entry : sources)
        if (entry.id == devicePath) {
            entry = settings;
            return NVAVResult::Ok;
        }
    sources.push_back(settings);
    // The settings passed in may come from GetSourceSettings for a device without an entry, where
    // the id is not filled in. Setting it here lets the next lookup by path find the entry.
    sources.back().id = devicePath;
    return NVAVResult::Ok;
}

// The list holds exactly one element, made-up defaults if nothing is stored for the device, so
// callers need not handle an empty one.
std::vector<NVAVEngineSourceSettings> NVAVEngineSettings::GetAllSourceSettingsForDevice(
    const NVAVUTF8String& devicePath) const
{
    return {GetSourceSettings(devicePath)};
}

// The lookup behind all the typed readers below. A parent that is not an object, a missing key and
// a JSON null all give false and leave the output untouched, so "audioMute": null in the file has
// the same effect as no audioMute at all.
static bool Member(const TJSON& object, const NVAVUTF8String& key, TJSON& out)
{
    if (!object.IsObject() || !object.HasKey(key))
        return false;
    TJSON value = object.GetSubObject(key);
    if (!value.IsValidAndNotNull())
        return false;
    out = value;
    return true;
}

// The typed readers share one contract: Ok with the value written, or ErrNotFound with the value
// unchanged. Callers rely on the second half when they pass in a variable that already holds the
// default.
NVAVResult NVAVEngineSettings::Int64FromJSON(const TJSON& object, const NVAVUTF8String& key, int64_t& value)
{
    TJSON member;
    if (!Member(object, key, member))
        return NVAVResult::ErrNotFound;
    value = member.GetInt();
    return NVAVResult::Ok;
}

NVAVResult NVAVEngineSettings::StringFromJSON(const TJSON& object, const NVAVUTF8String& key, NVAVUTF8String& value)
{
    TJSON member;
    if (!Member(object, key, member))
        return NVAVResult::ErrNotFound;
    value = member.GetString();
    return NVAVResult::Ok;
}

NVAVResult NVAVEngineSettings::BoolFromJSON(const TJSON& object, const NVAVUTF8String& key, bool& value)
{
    TJSON member;
    if (!Member(object, key, member))
        return NVAVResult::ErrNotFound;
    value = member.GetBool();
    return NVAVResult::Ok;
}

NVAVResult NVAVEngineSettings::DoubleFromJSON(const TJSON& object, const NVAVUTF8String& key, double& value)
{
    TJSON member;
    if (!Member(object, key, member))
        return NVAVResult::ErrNotFound;
    value = member.GetDouble();
    return NVAVResult::Ok;
}

NVAVResult NVAVEngineSettings::JSONFromJSON(const TJSON& object, const NVAVUTF8String& key, TJSON& value)
{
    return Member(object, key, value) ? NVAVResult::Ok : NVAVResult::ErrNotFound;
}

// Treats an unusable size like a missing one, so the caller's value survives in both cases.
NVAVResult NVAVEngineSettings::SizeFromJSON(const TJSON& object, const NVAVUTF8String& key, NVCSizeInteger& value)
{
    TJSON member;
    if (!Member(object, key, member))
        return NVAVResult::ErrNotFound;
    const NVCSize size = CNvcRectHelper::NvcSize_FromJson(member);
    // Both sides must be above zero, so 0 by 1080 is refused. Written as a negated test, it also
    // refuses NaN, for which every comparison is false.
    if (!(size.width > 0 && size.height > 0))
        return NVAVResult::ErrNotFound;
    // Through 64 bits, so a side beyond 32 bits is cut, not undefined.
    const auto side = [](double v) { return static_cast<int32_t>(static_cast<int64_t>(std::min(v, 9.0e18))); };
    // The limit of 9.0e18 keeps the double within the 64-bit range, and the second cast keeps the
    // low 32 bits: 1920.7 becomes 1920, and so does 4294969216, which is 2 to the power 32 plus
    // 1920.
    value.width = side(size.width);
    value.height = side(size.height);
    return NVAVResult::Ok;
}

// Goes through doubles because the geometry helper takes an NVCSize; a double holds every 32-bit
// integer exactly. Zero and negative sides are written as well, though SizeFromJSON accepts
// positive sizes only.
NVAVResult NVAVEngineSettings::SizeToJSON(TJSON& object, const NVAVUTF8String& key, const NVCSizeInteger& value)
{
    object.Add(key, CNvcRectHelper::NvcSize_ToJson(NVCSize{static_cast<double>(value.width),
                                                           static_cast<double>(value.height)}));
    return NVAVResult::Ok;
}

NVAVUTF8String NVAVEngineSettings::GetCompanyName(bool shortForm)
{
    return shortForm ? kNVAVCompanyNameShort : kNVAVCompanyNameLong;
}

NVAVUTF8String NVAVEngineSettings::GetProductName(bool shortForm)
{
    return shortForm ? PRODUCT_NAME_SHORT : PRODUCT_NAME_LONG;
}
