#include "core-audio/PlugInHost.h"

#include "core-audio/CFStringUtf8.h"

#include "core-foundation/CFNumber.h"
#include "core-foundation/CFBundle.h"
#include "core-foundation/Simulation.h"
#include "dispatch/Dispatch.h"
#include "dispatch/Simulation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The host reference the driver keeps. It is never freed: work the driver queued on a dispatch
// thread may still call it after the host is gone, and then finds no owner. A callback holds the
// owner in use (no lock held while it runs); the host's destructor waits until none does.
struct HostBinding {
    AudioServerPlugInHostInterface iface;
    std::mutex mutex;
    std::condition_variable idle;
    PlugInHost* owner;
    int inUse = 0;
};

class OwnerInUse {
public:
    explicit OwnerInUse(AudioServerPlugInHostRef host)
        : mBinding(reinterpret_cast<HostBinding*>(const_cast<AudioServerPlugInHostInterface*>(host))) {
        if (mBinding == nullptr) return;
        std::lock_guard<std::mutex> lock(mBinding->mutex);
        mOwner = mBinding->owner;
        if (mOwner) ++mBinding->inUse;
    }
    ~OwnerInUse() {
        if (mOwner == nullptr) return;
        std::lock_guard<std::mutex> lock(mBinding->mutex);
        if (--mBinding->inUse == 0) mBinding->idle.notify_all();
    }
    OwnerInUse(const OwnerInUse&) = delete;
    OwnerInUse& operator=(const OwnerInUse&) = delete;
    PlugInHost* owner() const { return mOwner; }

private:
    HostBinding* mBinding;
    PlugInHost* mOwner = nullptr;
};

using CoreAudioInternal::toUtf8;

nlohmann::json toJson(CFPropertyListRef value) {
    if (value == nullptr) return nullptr;
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFBooleanGetTypeID()) return {{"bool", bool(CFBooleanGetValue(CFBooleanRef(value)))}};
    if (type == CFStringGetTypeID()) return {{"string", toUtf8(CFStringRef(value))}};
    if (type == CFNumberGetTypeID()) {
        if (CFNumberIsFloatType(CFNumberRef(value))) {
            double d = 0;
            CFNumberGetValue(CFNumberRef(value), kCFNumberFloat64Type, &d);
            return {{"double", d}};
        }
        SInt64 i = 0;
        CFNumberGetValue(CFNumberRef(value), kCFNumberSInt64Type, &i);
        return {{"int", i}};
    }
    return nullptr;  // other property-list types are not kept
}

CFPropertyListRef fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return nullptr;
    if (j.contains("bool") && j["bool"].is_boolean()) return j["bool"].get<bool>() ? kCFBooleanTrue : kCFBooleanFalse;
    if (j.contains("string") && j["string"].is_string())
        return CFStringCreateWithCString(nullptr, j["string"].get<std::string>().c_str(), kCFStringEncodingUTF8);
    if (j.contains("int") && j["int"].is_number_integer()) {
        const SInt64 i = j["int"].get<SInt64>();
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &i);
    }
    if (j.contains("double") && j["double"].is_number()) {
        const double d = j["double"].get<double>();
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    return nullptr;
}

// The regular file at path copied into a new memory file; its descriptor, or -1 with errno set.
int copyToMemoryFile(const std::string& path) {
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return -1;
    struct stat status {};
    int copy = -1;
    if (::fstat(source, &status) != 0) {
    } else if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
    } else if ((copy = ::memfd_create("plugin-host", MFD_CLOEXEC)) >= 0) {
        off_t offset = 0;
        while (offset < status.st_size) {
            const ssize_t n = ::sendfile(copy, source, &offset, size_t(status.st_size - offset));
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = EIO;  // the file shrank while it was copied
            const int saved = errno;
            ::close(copy);
            copy = -1;
            errno = saved;
            break;
        }
    }
    const int saved = errno;
    ::close(source);
    errno = saved;
    return copy;
}

}  // namespace

struct PlugInHost::IOThread {
    IOClient client;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<UInt64> cycles{0};
    std::atomic<uint64_t> idleUntil{0};
    std::vector<float> buffer;
    uint64_t startHostTime = 0;  // taken when IO starts, before the clock can move on
    Float64 ticksPerFrame = 1e9 / 48000.0;  // host ticks per frame at the device's rate
    // Where the IO thread is. A thread that stays inside its client's callback (a render stuck in
    // an effect) is left behind rather than joined: it is detached, its client gets no cycles
    // (silent) until it is stopped, and this record is never freed. Should the callback ever
    // return, the thread ends at once, touching nothing but this record.
    enum Place : int { kOutside, kInCallback, kEnded, kLeftBehind };
    std::atomic<int> place{kOutside};
};

namespace {
// The host whose graph cycle the calling thread runs, if any.
thread_local const PlugInHost* tGraphCycleOf = nullptr;
// The host time of the sample time handed to the running IO callback.
thread_local UInt64 tCallbackHostTime = 0;
}  // namespace


std::unique_ptr<PlugInHost> PlugInHost::load(const std::string& modulePath, const std::string& stateFolder,
                                             std::string* error, const char* factoryName) {
    namespace fs = std::filesystem;
    auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return std::unique_ptr<PlugInHost>();
    };
    std::error_code ec;
    fs::create_directories(stateFolder, ec);
    if (ec) return fail("cannot create the state folder " + stateFolder);

    // A private copy gives this host its own instance of the module's statics. It is an
    // anonymous memory file, never a name in a shared folder that another user could plant or
    // swap. Its descriptor stays open for the life of the process (the module is never closed):
    // the loader knows a module by its path, and "/proc/self/fd/<n>" must not name two copies.
    const int copy = copyToMemoryFile(modulePath);
    if (copy < 0) return fail("cannot copy the module " + modulePath + ": " + std::strerror(errno));
    void* module = dlopen(("/proc/self/fd/" + std::to_string(copy)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const std::string why = dlerror();
        ::close(copy);
        return fail("dlopen failed: " + why);
    }
    auto factory = reinterpret_cast<AudioServerPlugInFactory>(dlsym(module, factoryName));
    if (factory == nullptr) return fail(std::string("no factory ") + factoryName);

    std::unique_ptr<PlugInHost> host(new PlugInHost());
    host->mModule = module;  // never closed: queued work of the module may still run
    host->mFactory = factory;
    host->mStoragePath = (fs::path(stateFolder) / "storage.json").string();
    auto* binding = new HostBinding{{hostPropertiesChanged, hostCopyFromStorage, hostWriteToStorage,
                                     hostDeleteFromStorage, hostRequestConfigurationChange},
                                    {},
                                    {},
                                    host.get()};
    host->mBinding = binding;

    std::ifstream in(host->mStoragePath);
    if (in) {
        nlohmann::json stored = nlohmann::json::parse(in, nullptr, false);
        if (stored.is_object())
            for (auto& [key, value] : stored.items())
                if (CFPropertyListRef v = fromJson(value)) host->mStorage[key] = v;
    }
    return host;
}

PlugInHost::~PlugInHost() {
    std::vector<std::unique_ptr<IOThread>> running;
    {
        std::lock_guard<std::mutex> lock(mIOThreadsMutex);
        running.swap(mIOThreads);
    }
    for (auto& io : running) leaveGraph(io.get());
    for (auto& io : running) {
        if (io->thread.joinable()) {
            io->stop = true;
            DispatchSimulation::wakeClockWaiters();
            endThread(*io, io->thread);
        }
        if (mDriver) driverInterface().StopIO(mDriver, io->client.device, io->client.clientID);
        if (io->place.load() == IOThread::kLeftBehind) keepForEver(std::move(io));
    }
    freeRetired();
    DispatchSimulation::waitUntilIdle();
    {
        auto* binding = static_cast<HostBinding*>(mBinding);
        std::unique_lock<std::mutex> lock(binding->mutex);
        binding->owner = nullptr;
        binding->idle.wait(lock, [binding] { return binding->inUse == 0; });
    }
    if (mDriver) driverInterface().Release(mDriver);
    for (auto& [key, value] : mStorage) CFRelease(value);
}

AudioServerPlugInHostRef PlugInHost::hostInterface() const {
    return &static_cast<HostBinding*>(mBinding)->iface;
}

OSStatus PlugInHost::start() {
    void* unknown = mFactory(kCFAllocatorDefault, kAudioServerPlugInTypeUUID);
    if (unknown == nullptr) return kAudioHardwareUnspecifiedError;
    auto** table = static_cast<AudioServerPlugInDriverInterface**>(unknown);
    void* driver = nullptr;
    if ((*table)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kAudioServerPlugInDriverInterfaceUUID), &driver) != S_OK ||
        driver == nullptr)
        return kAudioHardwareUnspecifiedError;
    mDriver = static_cast<AudioServerPlugInDriverRef>(driver);
    return driverInterface().Initialize(mDriver, hostInterface());
}

void PlugInHost::setProcessBundleID(pid_t pid, std::optional<std::string> bundleID, bool directText) {
    mProcesses[pid] = ProcessInfo{std::move(bundleID), directText};
}

CFStringRef PlugInHost::bundleIDForProcess(pid_t pid) const {
    auto it = mProcesses.find(pid);
    if (it != mProcesses.end()) {
        if (!it->second.bundleID) return nullptr;
        const char* text = it->second.bundleID->c_str();
        return it->second.directText ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8)
                                     : CFSimulation::createStringWithoutDirectText(text);
    }
    if (pid == getpid()) {
        CFStringRef id = CFBundleGetIdentifier(CFBundleGetMainBundle());
        if (id != nullptr && CFStringGetLength(id) > 0) return CFStringRef(CFRetain(id));
    }
    return nullptr;  // a process of this machine carries no bundle identifier
}

OSStatus PlugInHost::addClient(AudioObjectID device, UInt32 clientID, pid_t pid) {
    AudioServerPlugInClientInfo info{clientID, pid, true, bundleIDForProcess(pid)};
    const OSStatus status = driverInterface().AddDeviceClient(mDriver, device, &info);
    if (info.mBundleID) CFRelease(info.mBundleID);
    return status;
}

OSStatus PlugInHost::removeClient(AudioObjectID device, UInt32 clientID, pid_t pid) {
    AudioServerPlugInClientInfo info{clientID, pid, true, bundleIDForProcess(pid)};
    const OSStatus status = driverInterface().RemoveDeviceClient(mDriver, device, &info);
    if (info.mBundleID) CFRelease(info.mBundleID);
    return status;
}

OSStatus PlugInHost::getProperty(AudioObjectID object, pid_t pid, AudioObjectPropertyAddress address, UInt32 size,
                                 void* data, UInt32* outSize, UInt32 qualifierSize, const void* qualifier) const {
    UInt32 used = 0;
    const OSStatus status = driverInterface().GetPropertyData(mDriver, object, pid, &address, qualifierSize, qualifier,
                                                              size, &used, data);
    if (outSize) *outSize = used;
    return status;
}

OSStatus PlugInHost::setProperty(AudioObjectID object, pid_t pid, AudioObjectPropertyAddress address, UInt32 size,
                                 const void* data) const {
    return driverInterface().SetPropertyData(mDriver, object, pid, &address, 0, nullptr, size, data);
}

UInt32 PlugInHost::getUInt32(AudioObjectID object, pid_t pid, AudioObjectPropertySelector selector,
                             AudioObjectPropertyScope scope) const {
    UInt32 value = 0xFFFFFFFF;
    getProperty(object, pid, {selector, scope, kAudioObjectPropertyElementMain}, sizeof value, &value);
    return value;
}

std::string PlugInHost::getString(AudioObjectID object, pid_t pid, AudioObjectPropertySelector selector) const {
    CFStringRef value = nullptr;
    if (getProperty(object, pid, {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain},
                    sizeof value, &value) != kAudioHardwareNoError)
        return "<error>";
    std::string text = toUtf8(value);
    CFRelease(value);
    return text;
}

CFPropertyListRef PlugInHost::copyStoredValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mStorageMutex);
    auto it = mStorage.find(key);
    return it == mStorage.end() ? nullptr : CFRetain(it->second);
}

void PlugInHost::writeStoredValue(const std::string& key, CFPropertyListRef value) {
    {
        std::lock_guard<std::mutex> lock(mStorageMutex);
        auto it = mStorage.find(key);
        if (it != mStorage.end()) {
            CFRelease(it->second);
            mStorage.erase(it);
        }
        if (value && !toJson(value).is_null()) mStorage[key] = CFRetain(value);
    }
    persistStorage();
}

void PlugInHost::persistStorage() const {
    nlohmann::json all = nlohmann::json::object();
    {
        std::lock_guard<std::mutex> lock(mStorageMutex);
        for (const auto& [key, value] : mStorage) all[key] = toJson(value);
    }
    // Written whole to a temporary file and renamed, so a crash never leaves half a file.
    const std::string temp = mStoragePath + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << all.dump(2);
        if (!out) return;
    }
    std::rename(temp.c_str(), mStoragePath.c_str());
}

OSStatus PlugInHost::hostPropertiesChanged(AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count,
                                           const AudioObjectPropertyAddress* addresses) {
    if (host == nullptr || (count > 0 && addresses == nullptr)) return kAudioHardwareIllegalOperationError;
    OwnerInUse use(host);
    PlugInHost* self = use.owner();
    if (self == nullptr) return kAudioHardwareNotRunningError;
    Notice notice{object, std::vector<AudioObjectPropertyAddress>(addresses, addresses + count),
                  std::this_thread::get_id()};
    std::function<void(const Notice&)> observer;
    {
        std::lock_guard<std::mutex> lock(self->mNoticeMutex);
        self->mNotices.push_back(notice);
        observer = self->mNoticeObserver;
    }
    self->mNoticeCondition.notify_all();
    if (observer) observer(notice);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::hostCopyFromStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* out) {
    OwnerInUse use(host);
    PlugInHost* self = use.owner();
    if (self == nullptr || key == nullptr || out == nullptr) return kAudioHardwareIllegalOperationError;
    *out = self->copyStoredValue(toUtf8(key));
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::hostWriteToStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef value) {
    OwnerInUse use(host);
    PlugInHost* self = use.owner();
    if (self == nullptr || key == nullptr || value == nullptr) return kAudioHardwareIllegalOperationError;
    if (toJson(value).is_null()) return kAudioHardwareUnsupportedOperationError;
    self->writeStoredValue(toUtf8(key), value);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::hostDeleteFromStorage(AudioServerPlugInHostRef host, CFStringRef key) {
    OwnerInUse use(host);
    PlugInHost* self = use.owner();
    if (self == nullptr || key == nullptr) return kAudioHardwareIllegalOperationError;
    self->writeStoredValue(toUtf8(key), nullptr);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::hostRequestConfigurationChange(AudioServerPlugInHostRef host, AudioObjectID device, UInt64 action,
                                                    void* info) {
    OwnerInUse use(host);
    PlugInHost* self = use.owner();
    if (self == nullptr || self->mDriver == nullptr) return kAudioHardwareNotRunningError;
    // The server performs the change at once: no IO cycle of this host is mid-flight for it.
    return self->driverInterface().PerformDeviceConfigurationChange(self->mDriver, device, action, info);
}

std::vector<PlugInHost::Notice> PlugInHost::notices() const {
    std::lock_guard<std::mutex> lock(mNoticeMutex);
    return mNotices;
}

void PlugInHost::clearNotices() {
    std::lock_guard<std::mutex> lock(mNoticeMutex);
    mNotices.clear();
}

bool PlugInHost::waitForNotices(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mNoticeMutex);
    return mNoticeCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return mNotices.size() >= count; });
}

void PlugInHost::setNoticeObserver(std::function<void(const Notice&)> observer) {
    std::lock_guard<std::mutex> lock(mNoticeMutex);
    mNoticeObserver = std::move(observer);
}

UInt64 PlugInHost::callbackHostTime() { return tCallbackHostTime; }

OSStatus PlugInHost::startIO(const IOClient& client) {
    freeRetired();
    const OSStatus status = driverInterface().StartIO(mDriver, client.device, client.clientID);
    if (status != kAudioHardwareNoError) return status;
    auto io = std::make_unique<IOThread>();
    io->client = client;
    if (io->client.stream == 0) io->client.stream = client.device + 1;
    if (io->client.bufferFrames == 0) io->client.bufferFrames = kIOBufferFrames;
    io->buffer.assign(size_t(io->client.bufferFrames) * 2, 0.0f);
    Float64 rate = 0;
    getProperty(client.device, getpid(), {kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0},
                sizeof rate, &rate);
    if (!(rate > 0)) rate = 48000.0;
    mach_timebase_info_data_t timebase{1, 1};
    mach_timebase_info(&timebase);
    io->ticksPerFrame = Float64(timebase.denom) / Float64(timebase.numer) * 1e9 / rate;
    IOThread& ref = *io;
    std::lock_guard<std::mutex> lock(mIOThreadsMutex);
    mIOThreads.push_back(std::move(io));
    if (!mFromGraph.load() || !addToGraph(&ref)) startThread(ref);
    return kAudioHardwareNoError;
}

// Under mIOThreadsMutex.
void PlugInHost::startThread(IOThread& io) {
    io.stop = false;
    io.place = IOThread::kOutside;
    io.startHostTime = mach_absolute_time();
    io.thread = std::thread([this, &io] {
        ioLoop(io);
        int outside = IOThread::kOutside;
        io.place.compare_exchange_strong(outside, IOThread::kEnded);
    });
}

// A record whose thread was left behind: that thread may still return into it.
void PlugInHost::keepForEver(std::unique_ptr<IOThread> io) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::unique_ptr<IOThread>>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(std::move(io));
}

// Ends an IO thread that was told to stop: joined, or left behind when it is still inside its
// client's callback after kLeaveBehindAfter. Then false: the client must get no cycles.
bool PlugInHost::endThread(IOThread& io, std::thread& thread) {
    const auto limit = std::chrono::steady_clock::now() + kLeaveBehindAfter;
    while (io.place.load() != IOThread::kEnded) {
        int inside = IOThread::kInCallback;
        if (std::chrono::steady_clock::now() >= limit &&
            io.place.compare_exchange_strong(inside, IOThread::kLeftBehind)) {
            thread.detach();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.join();
    return true;
}

bool PlugInHost::addToGraph(IOThread* io) {
    for (auto& slot : mGraphClients) {
        IOThread* expected = nullptr;
        if (slot.compare_exchange_strong(expected, io)) return true;
    }
    return false;  // more clients than slots: this one keeps its IO thread
}

bool PlugInHost::leaveGraph(IOThread* io) {
    bool found = false;
    for (auto& slot : mGraphClients) {
        IOThread* expected = io;
        if (slot.compare_exchange_strong(expected, nullptr)) found = true;
    }
    if (!found || tGraphCycleOf == this) return found;
    // A graph cycle that picked the client up before its slot was cleared has it until it ends.
    while (mGraphCycles.load() != 0) std::this_thread::yield();
    return found;
}

void PlugInHost::freeRetired() {
    std::vector<std::unique_ptr<IOThread>> done;
    {
        std::lock_guard<std::mutex> lock(mIOThreadsMutex);
        if (mRetired.empty() || tGraphCycleOf == this) return;
        done.swap(mRetired);
    }
    while (mGraphCycles.load() != 0) std::this_thread::yield();
}

void PlugInHost::setCyclesFromGraph(bool fromGraph) {
    std::lock_guard<std::mutex> mode(mModeMutex);
    freeRetired();
    std::vector<std::pair<IOThread*, std::thread>> ending;
    {
        std::lock_guard<std::mutex> lock(mIOThreadsMutex);
        if (mFromGraph.load() == fromGraph) return;
        mFromGraph = fromGraph;
        if (fromGraph) {
            // The threads end first (outside the lock: a cycle may be stopping a client), then
            // their clients join the graph.
            for (auto& io : mIOThreads) {
                if (!io->thread.joinable()) continue;
                io->stop = true;
                ending.emplace_back(io.get(), std::move(io->thread));
            }
        }
    }
    if (!fromGraph) {
        std::vector<IOThread*> moving;
        for (auto& slot : mGraphClients)
            if (IOThread* io = slot.exchange(nullptr)) moving.push_back(io);
        while (mGraphCycles.load() != 0) std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mIOThreadsMutex);
        for (auto& io : mIOThreads)
            if (std::find(moving.begin(), moving.end(), io.get()) != moving.end()) startThread(*io);
        return;
    }
    DispatchSimulation::wakeClockWaiters();
    std::vector<IOThread*> leftBehind;
    for (auto& [io, thread] : ending)
        if (!endThread(*io, thread)) leftBehind.push_back(io);
    std::lock_guard<std::mutex> lock(mIOThreadsMutex);
    for (const auto& entry : ending) {
        if (std::find(leftBehind.begin(), leftBehind.end(), entry.first) != leftBehind.end()) continue;
        // Still started (not stopped meanwhile by another thread): the graph runs it now.
        for (auto& io : mIOThreads)
            if (io.get() == entry.first) {
                io->stop = false;
                if (!addToGraph(io.get())) startThread(*io);
            }
    }
}

Float64 PlugInHost::driverSampleTimeNow(AudioObjectID device) const {
    Float64 zeroSample = 0, rate = 0;
    UInt64 zeroHost = 0, seed = 0;
    driverInterface().GetZeroTimeStamp(mDriver, device, 0, &zeroSample, &zeroHost, &seed);
    getProperty(device, getpid(), {kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0},
                sizeof rate, &rate);
    const UInt64 now = mach_absolute_time();
    if (!(rate > 0) || now <= zeroHost) return zeroSample;
    return std::floor(zeroSample + Float64(now - zeroHost) * rate / 1e9);
}

void PlugInHost::runGraphCycle(UInt32 frameCount, Float64 sampleTime, UInt64 hostTime) {
    mGraphCycles.fetch_add(1);
    tGraphCycleOf = this;
    for (const UInt32 operation : {kAudioServerPlugInIOOperationWriteMix, kAudioServerPlugInIOOperationReadInput}) {
        for (auto& slot : mGraphClients) {
            IOThread* io = slot.load();
            if (io == nullptr || io->client.operation != operation) continue;
            for (UInt32 done = 0; done < frameCount && !io->stop.load(std::memory_order_relaxed);) {
                const UInt32 n = std::min(frameCount - done, io->client.bufferFrames);
                const Float64 sample = sampleTime + done;
                runCycle(*io, n, sample, hostTime + UInt64(Float64(done) * io->ticksPerFrame), sample, sample, false);
                done += n;
            }
        }
    }
    tGraphCycleOf = nullptr;
    mGraphCycles.fetch_sub(1);
}

OSStatus PlugInHost::stopIO(AudioObjectID device, UInt32 clientID) {
    // A graph cycle stopping a client cannot wait for a move, which may be waiting for the cycle.
    std::unique_lock<std::mutex> mode(mModeMutex, std::defer_lock);
    if (tGraphCycleOf != this) mode.lock();
    freeRetired();
    std::unique_ptr<IOThread> ending;
    {
        std::lock_guard<std::mutex> lock(mIOThreadsMutex);
        for (auto it = mIOThreads.begin(); it != mIOThreads.end(); ++it) {
            if ((*it)->client.device != device || (*it)->client.clientID != clientID) continue;
            ending = std::move(*it);
            mIOThreads.erase(it);
            break;
        }
    }
    if (ending) {
        ending->stop = true;
        if (ending->thread.joinable()) {
            DispatchSimulation::wakeClockWaiters();
            endThread(*ending, ending->thread);
        }
        leaveGraph(ending.get());
    }
    const OSStatus status = driverInterface().StopIO(mDriver, device, clientID);
    if (ending && ending->place.load() == IOThread::kLeftBehind) {
        keepForEver(std::move(ending));
    } else if (ending && tGraphCycleOf == this) {  // the running graph cycle still holds it
        std::lock_guard<std::mutex> lock(mIOThreadsMutex);
        mRetired.push_back(std::move(ending));
    }
    return status;
}

UInt64 PlugInHost::cyclesDone(AudioObjectID device, UInt32 clientID) const {
    std::lock_guard<std::mutex> lock(mIOThreadsMutex);
    for (const auto& io : mIOThreads)
        if (io->client.device == device && io->client.clientID == clientID) return io->cycles.load();
    return 0;
}

bool PlugInHost::ioCaughtUp() const {
    const uint64_t now = mach_absolute_time();
    std::lock_guard<std::mutex> lock(mIOThreadsMutex);
    for (const auto& io : mIOThreads)
        if (io->thread.joinable() && io->idleUntil.load() <= now) return false;
    return true;
}

bool PlugInHost::advanceClockAndWait(uint64_t nanoseconds, uint64_t stepNs, int timeoutMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint64_t left = nanoseconds;
    do {
        const uint64_t step = std::min(left, stepNs);
        DispatchSimulation::advanceClock(step);
        left -= step;
        while (!ioCaughtUp()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
    } while (left > 0);
    return true;
}

// One IO cycle of a client: the driver's operation and the client's callback around it.
bool PlugInHost::runCycle(IOThread& io, UInt32 frames, Float64 sample, UInt64 hostTime, Float64 inputSample,
                          Float64 outputSample, bool ownThread) {
    const auto& d = driverInterface();
    const IOClient& c = io.client;
    AudioServerPlugInIOCycleInfo info{};
    info.mIOCycleCounter = io.cycles.load(std::memory_order_relaxed);
    info.mNominalIOBufferFrameSize = frames;
    info.mCurrentTime.mSampleTime = sample;
    info.mCurrentTime.mHostTime = hostTime;
    info.mCurrentTime.mFlags = kAudioTimeStampSampleHostTimeValid;
    info.mInputTime = info.mCurrentTime;
    info.mInputTime.mSampleTime = inputSample;
    info.mOutputTime = info.mCurrentTime;
    info.mOutputTime.mSampleTime = outputSample;
    info.mMainHostTicksPerFrame = io.ticksPerFrame;
    info.mDeviceHostTicksPerFrame = io.ticksPerFrame;

    Boolean willDo = false, inPlace = true;
    d.WillDoIOOperation(mDriver, c.device, c.clientID, c.operation, &willDo, &inPlace);
    d.BeginIOOperation(mDriver, c.device, c.clientID, c.operation, frames, &info);
    if (willDo) {
        float* buffer = io.buffer.data();
        auto hostTimeOf = [&](Float64 at) {
            const Float64 delta = (at - sample) * io.ticksPerFrame;
            return delta <= -Float64(hostTime) ? UInt64(0) : UInt64(Float64(hostTime) + delta);
        };
        // Only inside the callback: a later cycle on this thread (another device's) is not this one.
        struct CallbackTime {
            explicit CallbackTime(UInt64 at) { tCallbackHostTime = at; }
            ~CallbackTime() { tCallbackHostTime = 0; }
        } callbackTime(hostTimeOf(c.operation == kAudioServerPlugInIOOperationWriteMix ? outputSample : inputSample));
        // On the client's own thread the callback is marked (see IOThread::place); a thread left
        // behind inside it returns at once, using nothing of this host.
        auto callback = [&](Float64 at) {
            if (!c.callback) return true;
            if (ownThread) io.place.store(IOThread::kInCallback);
            c.callback(buffer, frames, at);
            int inside = IOThread::kInCallback;
            return !ownThread || io.place.compare_exchange_strong(inside, IOThread::kOutside);
        };
        if (c.operation == kAudioServerPlugInIOOperationWriteMix) {
            if (!callback(outputSample)) return false;
            d.DoIOOperation(mDriver, c.device, c.stream, c.clientID, c.operation, frames, &info, buffer, nullptr);
        } else {
            d.DoIOOperation(mDriver, c.device, c.stream, c.clientID, c.operation, frames, &info, buffer, nullptr);
            if (!callback(inputSample)) return false;
        }
    }
    d.EndIOOperation(mDriver, c.device, c.clientID, c.operation, frames, &info);
    io.cycles.fetch_add(1);
    return true;
}

void PlugInHost::ioLoop(IOThread& io) {
    const auto& d = driverInterface();
    const IOClient& c = io.client;
    const Float64 ticksPerFrame = io.ticksPerFrame;
    Float64 zeroSample = 0;
    UInt64 zeroHost = 0, seed = 0;
    d.GetZeroTimeStamp(mDriver, c.device, c.clientID, &zeroSample, &zeroHost, &seed);
    auto hostTimeOf = [&](Float64 sample) {
        const Float64 delta = (sample - zeroSample) * ticksPerFrame;
        return delta <= -Float64(zeroHost) ? UInt64(0) : UInt64(Float64(zeroHost) + delta);
    };
    const UInt64 now = io.startHostTime;
    Float64 sample = zeroSample + (now > zeroHost ? std::floor(Float64(now - zeroHost) / ticksPerFrame) : 0.0);
    sample = std::ceil(sample / c.bufferFrames) * c.bufferFrames;

    while (!io.stop.load()) {
        const UInt64 deadline = hostTimeOf(sample);
        io.idleUntil.store(deadline);
        if (!DispatchSimulation::waitUntilHostTime(deadline, [&io] { return io.stop.load(); })) break;
        d.GetZeroTimeStamp(mDriver, c.device, c.clientID, &zeroSample, &zeroHost, &seed);
        if (!runCycle(io, c.bufferFrames, sample, hostTimeOf(sample), sample - c.bufferFrames,
                      sample + c.bufferFrames, true))
            return;  // left behind: this host may be gone
        sample += c.bufferFrames;
    }
}
