/*
 * Keeps the engine's units, settings and RAM pool behind one lazily created instance. Units are
 * held in separate lists for pipelines, sources, filters and sinks, guarded by one mutex, while
 * the pool and the instance pointer have mutexes of their own. Lookups, statistics and dumps work
 * on a copied unit list, so a unit stays alive while it is being examined. Init prepares the pool
 * and the platform; Deinit pauses the pipelines, empties the lists, deinitialises the units, and
 * then frees the pool, deletes temporary files and saves the settings.
 */
#include "av-engine/NVAVManager.h"

#include "av-engine/NVAVFactory.h"
#include "av-engine/NVAVLogging.h"
#include "av-engine/NVAVMemoryPoolRAM.h"
#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/mx/MxThreadRunner.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

NPL_DBG_MODULE("NVAVManager");

namespace {
std::mutex sInstanceMutex;
NVAVManager* sInstance = nullptr;
}  // namespace

NVAVManager* NVAVManager::GetNVAVManager()
{
    // Not destroyed at exit: buffers hold their pool themselves, so late returns stay safe.
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    if (sInstance == nullptr)
        sInstance = new NVAVManager();
    return sInstance;
}

void NVAVManager::DestroyNVAVManagerInstance()
{
    NVAVManager* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(sInstanceMutex);
        // The pointer is taken out under the lock but deleted outside it. The mutex is not
        // recursive, so a GetNVAVManager call from the tear-down would otherwise block for good;
        // after the swap such a call creates a new manager.
        std::swap(instance, sInstance);
    }
    delete instance;
}

NVAVManager::NVAVManager()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
}

NVAVManager::~NVAVManager()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (m_initialized)
        Deinit();
    DestroyManagerPlatformSpecific();
}

NVAVResult NVAVManager::Init()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // A repeated Init is only logged; the steps below run again, and the existing pool is kept.
    if (m_initialized)
        NPL_ERR("Init called on an initialised manager");
    LogAdditionalSystemInfo();
    MxSetDefaultPriorityLevel(true);
    // Called for its side effect: the pool exists before the first unit asks for it.
    GetMemoryPoolRAM();
    // Set before the platform step, so even when that step fails the destructor still runs Deinit.
    m_initialized = true;
    return InitManagerPlatformSpecific();
}

void NVAVManager::Deinit()
{
    NVAVLog_SectionMarker("Deinitializing NVAV engine");
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Has to come before the lists are emptied, or the dump would show no units.
    DumpActiveUnitList();
    // Only logged as well; the whole tear-down still runs. Once the flag is cleared,
    // GetUnitStatistics returns empty results.
    if (!m_initialized)
        NPL_ERR("Deinit called on a manager that is not initialised");
    m_initialized = false;

    NPL_INF("Pause all pipelines");
    std::list<std::shared_ptr<NVAVUnit>> pipelines;
    {
        CNplThreadMutexLock lock(m_unitsMutex);
        // Works on a copy so that the units mutex is free during SetUnitState; a thread that needs
        // the lists can go on while a pipeline pauses.
        pipelines = m_pipelineList;
    }
    for (const auto& pipeline : pipelines)
        pipeline->SetUnitState(NVAVUnitStatePaused);
    // The same variable is swapped with m_pipelineList below. If it still held the copies, the
    // swap would put them back into the manager.
    pipelines.clear();
    NPL_INF("... all pipelines paused");

    NPL_INF("Removing units");
    std::list<std::shared_ptr<NVAVUnit>> sinks, sources, filters;
    {
        CNplThreadMutexLock lock(m_unitsMutex);
        // Swapping empties the manager's lists in one locked step and leaves the units to the
        // local lists. A RemoveUnit call made during a unit's Deinit then returns ErrNotFound and
        // cannot change a list that is being walked.
        sinks.swap(m_sinkList);
        pipelines.swap(m_pipelineList);
        sources.swap(m_sourceList);
        filters.swap(m_filterList);
        NPL_INF("... all unit lists cleared");
    }
    for (const auto& unit : sinks)
        unit->Deinit();
    NPL_INF("... sinks done");
    for (const auto& unit : pipelines) {
        // Registered pipelines listen to the settings; the list would keep them alive.
        if (auto listener = std::dynamic_pointer_cast<NVAVSettingsNotificationInterface>(unit))
            m_engineSettings.UnregisterNotificationHandler(listener);
        unit->Deinit();
    }
    NPL_INF("... pipelines done");
    for (const auto& unit : sources) {
        unit->Deinit();
        NPL_INF("...... source done (%s)", unit->GetFriendlyName().c_str());
    }
    NPL_INF("... sources done");
    for (const auto& unit : filters)
        unit->Deinit();
    NPL_INF("... filters done");
    NPL_INF("... observers done");
    // Drops these references before the pool is freed, so that units nobody else holds are gone by
    // then, along with any buffers they kept.
    sinks.clear();
    pipelines.clear();
    sources.clear();
    filters.clear();

    std::shared_ptr<NVAVMemoryPoolRAM> pool;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        // Reads the member directly, because GetMemoryPoolRAM would create a pool just to empty
        // it. The pool object stays, and a later Init uses it again.
        pool = m_memoryPool;
    }
    if (pool) {
        pool->FreeAll();
        NPL_INF("... RAM pool done");
    }
    DeleteTempFiles();
    m_engineSettings.SaveSettings(m_settingsFilePath);
    DeinitManagerPlatformSpecific();
}

NVAVResult NVAVManager::LoadEngineSettings(NVAVUTF8String folder)
{
    if (!NplFile_FolderExists(folder))
        NPL_ERR("Settings folder <%s> does not exist", folder.c_str());
    // Remembered before loading, so later saves go to this path even if loading fails.
    m_settingsFilePath = NplFile_AddPathComponent(folder, "Settings.json");
    NPL_INF("Settings file <%s>", m_settingsFilePath.c_str());
    NVAVResult result = m_engineSettings.LoadSettings(m_settingsFilePath);
    // A missing file counts as success: the current settings are written to create it, and the
    // caller still gets OkFileNotFound.
    if (result == NVAVResult::OkFileNotFound)
        m_engineSettings.SaveSettings(m_settingsFilePath);
    return result;
}

NVAVResult NVAVManager::SaveEngineSettings()
{
    return m_engineSettings.SaveSettings(m_settingsFilePath);
}

NVAVResult NVAVManager::SetEngineSettings(const NVAVEngineSettings& settings, bool notifyAsync, bool save)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Unchanged settings end here, so nothing is written even when save is true.
    if (!m_engineSettings.UpdateSettings(settings, notifyAsync))
        return NVAVResult::OkNoDataChanged;
    NVAVResult result = NVAVResult::Ok;
    if (save)
        result = m_engineSettings.SaveSettings(m_settingsFilePath);
    return result;
}

NVAVResult NVAVManager::ResetEngineSettings()
{
    // Starts from default values but carries over the four folders, so a reset does not move the
    // engine's files elsewhere.
    NVAVEngineSettings defaults;
    defaults.overridesFolder = m_engineSettings.overridesFolder;
    defaults.logFolder = m_engineSettings.logFolder;
    defaults.edidFolder = m_engineSettings.edidFolder;
    defaults.tempFolder = m_engineSettings.tempFolder;
    return SetEngineSettings(defaults, true, true);
}

void NVAVManager::InitLogFile(const NVAVUTF8String& folder, int64_t maxLogFiles)
{
    if (folder.empty())
        NPL_ERR("InitLogFile without a folder");
    NVAVLog::NVAVInitLogFile(folder, maxLogFiles);
}

NVAVResult NVAVManager::DeleteTempFiles()
{
    // One failed deletion does not stop the loop; the remaining entries are still tried, and the
    // error is returned at the end.
    NVAVResult result = NVAVResult::Ok;
    const NVAVUTF8String folder = NVAVEngineSettings(m_engineSettings).tempFolder;
    std::vector<std::string> names;
    NplFile_EnumFilesInFolder(folder, names, true);
    for (const auto& name : names) {
        if (name == "." || name == "..")
            continue;
        const std::string path = NplFile_AddPathComponent(folder, name);
        // The entry itself: a link goes, never its target; subfolders stay.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(path, error);
        if (error || status.type() == std::filesystem::file_type::directory)
            continue;
        if (!std::filesystem::remove(path, error) || error) {
            NPL_ERR("Could not delete file <%s>", path.c_str());
            result = NVAVResult::ErrCouldNotOpenFile;
        }
    }
    return result;
}

std::shared_ptr<NVAVMemoryPoolRAM> NVAVManager::GetMemoryPoolRAM()
{
    // The lock covers both check and creation, so two threads asking first at the same time get
    // the same pool.
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (m_memoryPool == nullptr)
        m_memoryPool = std::make_shared<NVAVMemoryPoolRAM>("MEMPOOL RAM", 240, 4096);
    return m_memoryPool;
}

std::list<std::shared_ptr<NVAVUnit>> NVAVManager::GetActiveUnitList()
{
    CNplThreadMutexLock lock(m_unitsMutex);
    std::list<std::shared_ptr<NVAVUnit>> units;
    // The result is ordered by kind: pipelines, sources, filters, then sinks. It is a copy whose
    // shared pointers keep the units alive even if they are removed meanwhile.
    for (const auto* list : {&m_pipelineList, &m_sourceList, &m_filterList, &m_sinkList})
        units.insert(units.end(), list->begin(), list->end());
    return units;
}

std::shared_ptr<NVAVUnit> NVAVManager::GetUnit(const NVAVObjectID& id)
{
    // GetActiveUnitList locks the same mutex again, so this relies on the mutex being recursive.
    CNplThreadMutexLock lock(m_unitsMutex);
    for (const auto& unit : GetActiveUnitList())
        if (unit->GetObjectID() == id)
            return unit;
    return nullptr;
}

std::list<std::shared_ptr<NVAVUnit>> NVAVManager::GetChildren(const std::shared_ptr<NVAVUnit>& unit,
                                                              const std::list<std::shared_ptr<NVAVUnit>>& units,
                                                              bool recursive)
{
    std::list<std::shared_ptr<NVAVUnit>> children;
    const NVAVObjectID id = unit->GetObjectID();
    for (const auto& entry : units) {
        // Children are found by owner ID, and only among the units passed in. Skipping the unit
        // itself stops one that names itself as owner; longer ownership cycles must not occur,
        // since the recursion has no other end.
        if (entry == unit || entry->GetOwnerID() != id)
            continue;
        children.push_back(entry);
        // Descendants follow their parent directly: if a pipeline owns a source and a sink, and
        // the source owns a filter, the order is source, filter, sink.
        if (recursive)
            children.splice(children.end(), GetChildren(entry, units, true));
    }
    return children;
}

NVAVUnitStatistics NVAVManager::GetUnitStatistics(const NVAVObjectID& id)
{
    // Stays empty for an unknown ID, a unit that is not initialised, or a manager that is not.
    NVAVUnitStatistics statistics;
    if (!m_initialized)
        return statistics;
    for (const auto& unit : GetActiveUnitList()) {
        if (!unit->IsInitialized() || unit->GetObjectID() != id)
            continue;
        for (int32_t index = 0; index < unit->GetInputCount(); ++index) {
            const auto pin = unit->GetInputPin(index);
            NVAVQueueStatistics record;
            // A pin without statistics leaves no record, so positions in the vector can differ
            // from pin numbers. If input 0 fails and input 1 succeeds, inputs[0] has pinIndex 1;
            // use pinIndex to identify the pin.
            if (pin && pin->GetQueueStatistics(&record).Succeeded()) {
                record.isInput = true;
                record.pinIndex = index;
                statistics.inputs.push_back(record);
            }
        }
        for (int32_t index = 0; index < unit->GetOutputCount(); ++index) {
            const auto pin = unit->GetOutputPin(index);
            NVAVQueueStatistics record;
            if (pin && pin->GetQueueStatistics(&record).Succeeded()) {
                record.isInput = false;
                record.pinIndex = index;
                statistics.outputs.push_back(record);
            }
        }
        break;
    }
    return statistics;
}

namespace {

const char* PinTypeText(int32_t type)
{
    // Indexed by the pin type's value, so the order must match NVAVPinType. A new type needs an
    // entry here and a higher bound below; values outside 0 to 6 give empty text.
    static const char* const names[] = {"None", "Passthrough", "Threaded", "ThreadedBlocking",
                                        "Pull", "PullBlocking", "PullRingBuffer"};
    return type >= 0 && type < 7 ? names[type] : "";
}

void AppendPinBlock(std::ostringstream& out, const std::string& prefix, const NVAVQueueStatistics& record)
{
    const bool passthrough = record.pinType == PinTypePassthrough;
    // Divides by 1024 twice: 1572864 bytes become 1.5.
    const auto megabytes = [](int64_t bytes) { return static_cast<double>(bytes) / 1024.0 / 1024.0; };
    out << prefix << (record.isInput ? "IN  " : "OUT ") << record.pinIndex << " \t(" << PinTypeText(record.pinType)
        << "): " << std::setprecision(2) << record.frameRateFps << " fps ";
    // Precision stays set on the stream, so the 1 chosen here also applies to the maximum size. It
    // counts decimals because the caller has set std::fixed. Passthrough pins leave out the buffer
    // figures and the time span.
    if (!passthrough)
        out << record.bufferedItems << " buffers with " << std::setprecision(1) << megabytes(record.bufferedBytes)
            << " MB (max: " << record.maxItems << " buffers, " << megabytes(record.maxBytes) << " MB)";
    out << "\n" << prefix << "\t" << record.firstTimestamp.ToString();
    if (!passthrough)
        out << " - " << record.lastTimestamp.ToString() << " => "
            << NVAVTimestamp(record.lastTimestamp - record.firstTimestamp).ToString();
    out << "\n";
}

}  // namespace

std::string NVAVManager::GetChildrenAsString(int level, const std::shared_ptr<NVAVUnit>& unit,
                                             const std::list<std::shared_ptr<NVAVUnit>>& units, bool verbose)
{
    std::string prefix;
    // Four spaces for each level, so level 2 starts with eight spaces and then the bar.
    for (int i = 0; i < level; ++i)
        prefix += "    ";
    prefix += "| ";
    std::string text = prefix + unit->GetFriendlyName();
    const NVAVUnitState state = unit->GetUnitState();
    if (state != NVAVUnitStateRunning)
        text += std::string(" (") + NVAVUnitStateToString(state) + ")";
    text += "\n";
    if (verbose) {
        // Only the verbose form goes through GetNVAVManager. The dump in Deinit is not verbose, so
        // it creates no second manager when DestroyNVAVManagerInstance has already cleared the
        // instance pointer.
        const NVAVUnitStatistics statistics = GetNVAVManager()->GetUnitStatistics(unit->GetObjectID());
        std::ostringstream out;
        out << std::fixed;
        for (const auto& record : statistics.inputs)
            AppendPinBlock(out, prefix, record);
        for (const auto& record : statistics.outputs)
            AppendPinBlock(out, prefix, record);
        text += out.str();
        if (const KVCMap* properties = unit->GetPropertyMap()) {
            const std::string content = properties->GetContentString(unit, prefix);
            if (!content.empty())
                text += content + "\n";
        }
    }
    // Asks for direct children only, as this method recurses itself; a recursive list would print
    // grandchildren twice.
    for (const auto& child : GetChildren(unit, units, false))
        text += GetChildrenAsString(level + 1, child, units, verbose);
    return text;
}

std::string NVAVManager::DumpActiveUnitListGetString(bool verbose)
{
    // One copy serves both the count and the tree. Printing starts at units without an owner, and
    // the others appear below theirs; a unit whose owner is not in the list is counted but not
    // printed.
    const auto units = GetActiveUnitList();
    std::string text = std::string(40, '=') + "\n" + std::to_string(units.size()) + " ACTIVE UNITS\n";
    if (!units.empty()) {
        text += std::string(40, '-') + "\n";
        for (const auto& unit : units)
            if (!unit->GetOwner())
                text += GetChildrenAsString(0, unit, units, verbose);
    }
    return text + std::string(40, '=');
}

void NVAVManager::DumpActiveUnitList()
{
    NPL_INF("\n%s", DumpActiveUnitListGetString(false).c_str());
}

void NVAVManager::DumpActiveUnits(const NVAVUTF8String& path, bool verbose)
{
    const std::string text = DumpActiveUnitListGetString(verbose);
    if (!path.empty()) {
        // An existing file is replaced. If opening fails, the text still reaches the log below.
        const int fd = NplFileIo_Open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0) {
            NplFileIo_WriteAll(fd, text.c_str(), text.size());
            ::close(fd);
        }
    }
    NPL_INF("\n%s", text.c_str());
}

NVAVResult NVAVManager::RemoveUnit(const std::shared_ptr<NVAVUnit>& unit)
{
    if (!unit)
        return NVAVResult::ErrNullPointer;
    // The owner is told before the units mutex is taken here, and even if the unit turns out to be
    // in none of the lists.
    const auto ownerID = unit->GetOwnerID();
    if (!ownerID.empty())
        if (auto owner = GetUnit(ownerID))
            owner->RemoveChildUnit(unit);

    CNplThreadMutexLock lock(m_unitsMutex);
    // Pipelines are not among these lists, so passing one gives ErrNotFound. The unit is only
    // dropped from its list, not deinitialised; that is left to the caller.
    const struct {
        std::list<std::shared_ptr<NVAVUnit>>* list;
        const char* format;
    } lists[] = {{&m_sourceList, "Source <%s>"}, {&m_sinkList, "Sink <%s>"}, {&m_filterList, "Filter <%s>"}};
    for (const auto& entry : lists) {
        if (std::find(entry.list->begin(), entry.list->end(), unit) == entry.list->end())
            continue;
        NPL_INF(entry.format, unit->GetFriendlyName().c_str());
        entry.list->remove(unit);
        return NVAVResult::Ok;
    }
    return NVAVResult::ErrNotFound;
}

// As with AddSink and AddFilter, the manager shares ownership until RemoveUnit or Deinit.
// Duplicates are not checked: a unit added twice is listed twice, and one RemoveUnit drops both
// entries.
void NVAVManager::AddSource(const std::shared_ptr<NVAVUnit>& unit)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    m_sourceList.push_back(unit);
}

void NVAVManager::AddSink(const std::shared_ptr<NVAVUnit>& unit)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    m_sinkList.push_back(unit);
}

void NVAVManager::AddFilter(const std::shared_ptr<NVAVUnit>& unit)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    m_filterList.push_back(unit);
}
