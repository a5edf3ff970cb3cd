// The engine's single process-wide object: the live engine settings and their file, the registry
// of live units (pipelines, sources, sinks, filters), the shared RAM memory pool, and the engine's
// start (Init) and shutdown (Deinit). A manager that was never initialised is fully usable for
// sink creation and the memory pool.
//
// Threads: GetNVAVManager, GetMemoryPoolRAM and the registry from any thread (the lists are
// guarded by the recursive units mutex; first creations are safe against concurrent callers).
// Init, Deinit, the settings operations and DeleteTempFiles on the host's control thread, one at
// a time: the settings record has no lock of its own.
#pragma once

#include "av-engine/NVAVEngineSettings.h"
#include "av-engine/NVAVPreviewPipelineConfig.h"
#include "av-engine/NVAVPropertyTypes.h"
#include "av-engine/NVAVUnitConfigs.h"
#include "av-engine/NVAVUnitDescriptor.h"
#include "av-engine/NVAVUnitStatistics.h"
#include "device-support/NVAVResult.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KVObserver;
class NVAVFilter;
class NVAVMemoryPoolRAM;
class NVAVPipeline;
class NVAVSink;
class NVAVSource;
class NVAVUnit;
enum NVAVUnitState : int32_t;

class NVAVManager {
public:
    static NVAVManager* GetNVAVManager();
    // Deletes the instance; the next GetNVAVManager builds a fresh, uninitialised one.
    static void DestroyNVAVManagerInstance();
    virtual ~NVAVManager();
    NVAVManager(const NVAVManager&) = delete;
    NVAVManager& operator=(const NVAVManager&) = delete;

    static const char* GetApiVersion() { return "NVAV Version 1.0"; }

    // Raises new runner threads' priority and creates the pool. Loads no settings.
    NVAVResult Init();
    // Pauses pipelines, deinitialises and drops every registered unit, empties the pool, deletes
    // the temporary files and saves the settings.
    void Deinit();
    bool IsInitialized() const { return m_initialized; }

    // "Settings.json" in the folder; a missing file is written with the defaults (OkFileNotFound).
    NVAVResult LoadEngineSettings(NVAVUTF8String folder);
    NVAVResult SaveEngineSettings();
    // OkNoDataChanged (and nothing saved) for an equal record.
    NVAVResult SetEngineSettings(const NVAVEngineSettings& settings, bool notifyAsync, bool save);
    // Defaults with the live subfolder paths; registered handlers stay.
    NVAVResult ResetEngineSettings();
    const NVAVEngineSettings& GetEngineSettings() const { return m_engineSettings; }
    NVAVEngineSettings& EngineSettings() { return m_engineSettings; }
    const NVAVUTF8String& GetSettingsFilePath() const { return m_settingsFilePath; }
    static void InitLogFile(const NVAVUTF8String& folder, int64_t maxLogFiles);
    // Deletes the entries directly in the temporary folder (links themselves, never their
    // targets; subfolders stay). ErrCouldNotOpenFile when one survives.
    NVAVResult DeleteTempFiles();

    std::shared_ptr<NVAVMemoryPoolRAM> GetMemoryPoolRAM();

    // Every registered unit: the pipelines, then the sources, filters and sinks, in list order.
    std::list<std::shared_ptr<NVAVUnit>> GetActiveUnitList();
    // The registered unit with that identifier, the first in GetActiveUnitList, or empty.
    std::shared_ptr<NVAVUnit> GetUnit(const NVAVObjectID& id);
    // Whether GetUnit finds a unit.
    bool IsActiveUnit(const NVAVObjectID& id) { return GetUnit(id) != nullptr; }
    // The entries of units owned by unit, in list order; recursive: each followed by its subtree.
    static std::list<std::shared_ptr<NVAVUnit>> GetChildren(const std::shared_ptr<NVAVUnit>& unit,
                                                            const std::list<std::shared_ptr<NVAVUnit>>& units,
                                                            bool recursive);
    // The pin queues of the first initialised unit with that identifier; empty while the manager
    // is not initialised. Pins whose statistics fail are left out.
    NVAVUnitStatistics GetUnitStatistics(const NVAVObjectID& id);

    // The active units as a tree: top-level units with their children four blanks deeper per
    // level, each with its state unless Running; verbose adds pin queues and properties.
    std::string DumpActiveUnitListGetString(bool verbose);
    static std::string GetChildrenAsString(int level, const std::shared_ptr<NVAVUnit>& unit,
                                           const std::list<std::shared_ptr<NVAVUnit>>& units, bool verbose);
    // Logs the dump (not verbose).
    void DumpActiveUnitList();
    // Writes the dump to the file (skipped when the path is empty or cannot be opened) and logs it.
    void DumpActiveUnits(const NVAVUTF8String& path, bool verbose);
    // Takes the unit out of its owner's children and out of the source, sink or filter list;
    // ErrNotFound when it is in none. The unit is not deinitialised.
    NVAVResult RemoveUnit(const std::shared_ptr<NVAVUnit>& unit);

    // Registration as the factories do it (appended at the back).
    void AddSource(const std::shared_ptr<NVAVUnit>& unit);
    void AddSink(const std::shared_ptr<NVAVUnit>& unit);
    void AddFilter(const std::shared_ptr<NVAVUnit>& unit);
    void AddPipeline(const std::shared_ptr<NVAVUnit>& unit);

    // --- Registry queries. An identifier no unit has gives an empty pointer, the empty
    // descriptor, Uninitialized, ErrNotFound, or the unrestricted (top-level) views.
    NVAVUnitState GetUnitState(const NVAVObjectID& id);
    NVAVResult SetUnitState(const NVAVObjectID& id, NVAVUnitState state);
    static NVAVUnitDescriptor GetUnitDescriptor(const std::shared_ptr<NVAVUnit>& unit);
    NVAVUnitDescriptor GetUnitDescriptor(const NVAVObjectID& id);
    // The direct children's descriptors, in registration order.
    std::vector<NVAVUnitDescriptor> GetChildren(const NVAVObjectID& id);
    // Below the unit (recursive: its whole subtree, pre-order), or without a unit every
    // top-level unit, each followed by its subtree when recursive.
    std::vector<NVAVUnitDescriptor> GetActiveUnits(bool recursive, const std::shared_ptr<NVAVUnit>& unit);
    std::vector<NVAVUnitDescriptor> GetActiveUnits(const NVAVObjectID& id, bool recursive);
    // The units of one kind, below the parent at any depth when one is given.
    std::vector<NVAVUnitDescriptor> GetActivePipelines(const std::shared_ptr<NVAVUnit>& parent);
    std::vector<NVAVUnitDescriptor> GetActivePipelines(const NVAVObjectID& parentID);
    std::vector<NVAVSourceDescriptor> GetActiveSources(const std::shared_ptr<NVAVUnit>& parent);
    std::vector<NVAVSourceDescriptor> GetActiveSources(const NVAVObjectID& parentID);
    std::vector<NVAVFilterDescriptor> GetActiveFilters(const std::shared_ptr<NVAVUnit>& parent);
    std::vector<NVAVFilterDescriptor> GetActiveFilters(const NVAVObjectID& parentID);
    std::vector<NVAVSinkDescriptor> GetActiveSinks(const std::shared_ptr<NVAVUnit>& parent);
    std::vector<NVAVSinkDescriptor> GetActiveSinks(const NVAVObjectID& parentID);
    // Recording sinks (type 2) only, with their "Recording Full Path".
    std::vector<NVAVSinkDescriptor> GetActiveRecorders(const std::shared_ptr<NVAVUnit>& parent);
    std::vector<NVAVSinkDescriptor> GetActiveRecorders(const NVAVObjectID& parentID);
    // The pipeline the unit is or belongs to (up its owner chain).
    NVAVResult GetPipeline(const std::shared_ptr<NVAVUnit>& unit, std::shared_ptr<NVAVPipeline>* pipeline);
    NVAVResult GetPipelineByID(const NVAVObjectID& id, std::shared_ptr<NVAVPipeline>* pipeline);
    // The pipeline's main source: usage 1 not owned by a source, or a source owning a source.
    // ErrInvalidState (out untouched) when none qualifies.
    NVAVResult GetMainSourceForPipeline(const NVAVObjectID& pipelineID, NVAVSourceDescriptor& source);
    NVAVSourceDescriptor GetMainSourceForPipeline(const NVAVObjectID& pipelineID);
    // The pipeline's live-commentary source (usage 2).
    NVAVResult GetSidevoxSourceForPipeline(const NVAVObjectID& pipelineID, NVAVSourceDescriptor& source);
    NVAVSourceDescriptor GetSidevoxSourceForPipeline(const NVAVObjectID& pipelineID);
    // The sources the pipeline owns directly, with their device paths for audio and capture kinds.
    std::vector<NVAVSourceDescriptor> GetAudioSourcesForPipeline(const NVAVObjectID& pipelineID);

    // --- Source lists.
    // Refreshes the list of every source the platform offers.
    void GetAllSources();
    // The available sources of the type and usage (0: any), rebuilt when marked changed, forced,
    // or never built.
    std::vector<NVAVSourceDescriptor> GetAvailableSources(NVAVSourceType type, int32_t usage, bool force);
    void SetAllowAllSources(bool allow);
    // The display name of the VirtualCapture record the available list adds for the selector.
    static constexpr const char* kVirtualCaptureName = "Tessaro Virtual Capture";

    // --- Factories. The platform factory first, then the portable kinds; the parent gets the
    // unit among its children and as owner; init initialises it. The instance forms register a
    // unit whose creation succeeded. Sources: ErrUnknown when none; sinks and filters:
    // ErrUnknownUnit. A sink whose Init failed leaves its parent again; a filter stays.
    static NVAVResult CreateSourceStatic(const NVAVSourceConfig& config, std::shared_ptr<NVAVSource>& source,
                                         const std::shared_ptr<NVAVUnit>& parent, bool init);
    static NVAVResult CreateSinkStatic(const NVAVSinkConfig& config, std::shared_ptr<NVAVSink>& sink,
                                       const std::shared_ptr<NVAVUnit>& parent, bool init);
    static NVAVResult CreateFilterStatic(const NVAVFilterConfig& config, std::shared_ptr<NVAVFilter>& filter,
                                         const std::shared_ptr<NVAVUnit>& parent, bool init);
    NVAVResult CreateSource(const NVAVSourceConfig& config, std::shared_ptr<NVAVSource>& source,
                            const std::shared_ptr<NVAVUnit>& parent, bool init);
    NVAVResult CreateSink(const NVAVSinkConfig& config, std::shared_ptr<NVAVSink>& sink,
                          const std::shared_ptr<NVAVUnit>& parent, bool init);
    NVAVResult CreateFilter(const NVAVFilterConfig& config, std::shared_ptr<NVAVFilter>& filter,
                            const std::shared_ptr<NVAVUnit>& parent, bool init);
    // The oldest registered match (type and usage 0: any); ErrNotFound, out untouched.
    NVAVResult FindSource(NVAVSourceType type, int32_t usage, std::shared_ptr<NVAVSource>& source,
                          const std::shared_ptr<NVAVUnit>& parent);
    // Exact type; an empty name matches any lookup name.
    NVAVResult FindSink(NVAVSinkType type, std::shared_ptr<NVAVSink>& sink, const std::shared_ptr<NVAVUnit>& parent,
                        const std::string& name);
    NVAVResult FindFilter(NVAVFilterType type, std::shared_ptr<NVAVFilter>& filter,
                          const std::shared_ptr<NVAVUnit>& parent, const std::string& name);

    // --- Property access by object id. Unknown ids: writes do nothing, reads give zero values.
    // A write that changes a value logs one line (not for "(Cmd) Render", "Video Renderer Window
    // Size" and "(Cmd) Dump Pin Statistics" of their types).
    std::vector<NVAVPropertyInfo> GetObjectProperties(const NVAVObjectID& id);
    bool IsReadOnlyProperty(const NVAVObjectID& id, std::string_view name);
    bool HasProperty(const NVAVObjectID& id, std::string_view name);
    void SetIntProperty(const NVAVObjectID& id, std::string_view name, int64_t value);
    int64_t GetIntProperty(const NVAVObjectID& id, std::string_view name);
    void SetDoubleProperty(const NVAVObjectID& id, std::string_view name, double value);
    double GetDoubleProperty(const NVAVObjectID& id, std::string_view name);
    void SetStringProperty(const NVAVObjectID& id, std::string_view name, const std::string& value);
    std::string GetStringProperty(const NVAVObjectID& id, std::string_view name);
    void SetJsonProperty(const NVAVObjectID& id, std::string_view name, const std::string& value);
    std::string GetJsonProperty(const NVAVObjectID& id, std::string_view name);
    void SetSizeProperty(const NVAVObjectID& id, std::string_view name, const NVCSizeInteger& value);
    NVCSizeInteger GetSizeProperty(const NVAVObjectID& id, std::string_view name);
    void SetBoolProperty(const NVAVObjectID& id, std::string_view name, bool value);
    bool GetBoolProperty(const NVAVObjectID& id, std::string_view name);
    void SetTriStateProperty(const NVAVObjectID& id, std::string_view name, NVAVTriState value);
    NVAVTriState GetTriStateProperty(const NVAVObjectID& id, std::string_view name);
    void ExecuteCommandProperty(const NVAVObjectID& id, std::string_view name);
    // On the named property (empty: "Common Observer") of every registered unit's class.
    void AddObserver(const std::shared_ptr<KVObserver>& observer, std::string_view name);
    void RemoveObserver(const std::shared_ptr<KVObserver>& observer, std::string_view name);
    void AddRawObserver(KVObserver* observer, std::string_view name);
    void RemoveRawObserver(KVObserver* observer, std::string_view name);

    // --- JSON views of the unit tree ("ChildUnits" only where there are children).
    nlohmann::json GetUnitNameIDAsJson(NVAVObjectID id);
    nlohmann::json GetPreviewPipelineNameIDAsJson();
    nlohmann::json GetUnitPropertiesAsJson(NVAVUnitDescriptor descriptor);
    nlohmann::json GetUnitPropertyiesAsJson(NVAVObjectID id);
    nlohmann::json GetPreviewPipelinePropertiesAsJson();

    // --- Pipelines, outputs and sources by selector. Calls needing the preview do nothing
    // without one.
    enum class PreviewMode : int32_t { Unspecified = 0 };
    // Creates, initialises (staying paused), registers and configures the preview pipeline, then
    // requests Running (Paused when asked). A failed initialisation is returned and leaves no
    // pipeline.
    NVAVResult StartPreview(void* view, bool startFlag, NVAVCastlaneMode castlaneMode, NVAVSourceSelector selector,
                            PreviewMode mode, bool startPaused);
    void StopPreview();
    std::shared_ptr<NVAVPipeline> GetPreviewPipeline();
    // The preview pipeline's identifier; empty while there is none.
    NVAVObjectID GetPreviewPipelineID();
    // The oldest registered pipeline of the type, or empty.
    std::shared_ptr<NVAVPipeline> GetPipeline(int32_t pipelineType);
    void RemovePipeline(const std::shared_ptr<NVAVUnit>& pipeline);
    // Unregisters it from the settings, removes it from the list, pauses and deinitialises it.
    void StopPipeline(std::shared_ptr<NVAVPipeline> pipeline);
    // Probes by creating (and dropping) an output sink.
    bool IsCastlaneNDIOutputAvailable();
    bool IsCastlaneIPCOutputAvailable();
    void StartCastlaneNDIOutput();
    void StopCastlaneNDIOutput();
    void StartCastlaneIPCOutput(const NVAVUTF8String& noSignalPath, const NVAVUTF8String& noSourcePath, bool flag);
    void StopCastlaneIPCOutput();
    void SetCastlaneIPCErrorScreenPaths(const NVAVUTF8String& noSignalPath, const NVAVUTF8String& noSourcePath);
    bool IsCastlaneNDIOutputEnabled();
    bool IsCastlaneIPCOutputEnabled();
    void AddSource(const std::shared_ptr<NVAVPipeline>& pipeline, const NVAVSourceSelector& selector) const;
    void RemoveSource(const std::shared_ptr<NVAVPipeline>& pipeline, const NVAVSourceSelector& selector,
                      bool deinitOnly) const;
    void AddSource(const NVAVObjectID& pipelineID, const NVAVSourceSelector& selector);
    void RemoveSource(const NVAVObjectID& pipelineID, const NVAVSourceSelector& selector);
    // Does nothing.
    void DeinitSource(const NVAVObjectID& pipelineID, const NVAVSourceSelector& selector);
    void UpdateAudioRouting(const NVAVObjectID& pipelineID);
    // Stops every pipeline, remembering the preview's configuration; the restart starts the
    // preview again from it (each call anew).
    void StopCurrentPipelines();
    void RestartPreviousPipelines();
    const NVAVPipelineRestartConfig& GetRestartConfig() const { return m_restartConfig; }
    // The live-commentary source of the preview pipeline.
    void AddSidevoxSource();
    void RemoveSidevoxSource();
    // Pooled blocks and their total MiB; (0, 0) without touching the pool when not asked.
    std::pair<int64_t, int64_t> GetMemoryPoolStatistics(bool query);
    // Handlers notified like pipelines when the engine settings change.
    void RegisterExternalNotificationHandler(const std::shared_ptr<NVAVSettingsNotificationInterface>& handler);
    void UnregisterExternalNotificationHandler(const std::shared_ptr<NVAVSettingsNotificationInterface>& handler);

private:
    NVAVManager();

    bool m_initialized = false;
    NVAVEngineSettings m_engineSettings;
    NVAVUTF8String m_settingsFilePath;
    CNplThreadMutex m_unitsMutex;
    std::list<std::shared_ptr<NVAVUnit>> m_pipelineList;
    std::list<std::shared_ptr<NVAVUnit>> m_sourceList;
    std::list<std::shared_ptr<NVAVUnit>> m_sinkList;
    std::list<std::shared_ptr<NVAVUnit>> m_filterList;
    std::mutex m_poolMutex;
    std::shared_ptr<NVAVMemoryPoolRAM> m_memoryPool;
    CNplThreadMutex m_sourcesMutex;
    std::vector<NVAVSourceDescriptor> m_allSources;
    std::vector<NVAVSourceDescriptor> m_availableSources;
    std::atomic<bool> m_sourceListChanged{false};
    NVAVPipelineRestartConfig m_restartConfig;

    template <class Record, class Make>
    std::vector<Record> QueryKind(const std::list<std::shared_ptr<NVAVUnit>>& list,
                                  const std::shared_ptr<NVAVUnit>& parent, Make make);
    template <class Value, class Read, class Write, class Format>
    void SetLogged(const NVAVObjectID& id, std::string_view name, const Value& value, const char* quiet, Read read,
                   Write write, Format format);
    template <class Item>
    void ForEachDescriptor(std::string_view name, Item item);
};
