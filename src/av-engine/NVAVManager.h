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
#include "av-engine/NVAVPropertyTypes.h"
#include "av-engine/NVAVUnitStatistics.h"
#include "device-support/NVAVResult.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>

class NVAVMemoryPoolRAM;
class NVAVUnit;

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
};
