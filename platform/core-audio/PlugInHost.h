#pragma once
// The audio server, as far as it hosts a driver module: loads the module, calls its factory,
// initializes it with a host interface (settings storage kept in a file of the host's state
// folder, PropertiesChanged recorded), registers clients, asks properties on behalf of client
// processes and runs one IO thread per started IO client on the host clock.
//
// A test harness and the base of the application-side audio stand-in; product code never
// includes it. Each PlugInHost loads its own private copy of the module, so creating a second
// host after destroying the first behaves like a restart of the audio server.
//
// Threads: construct, destroy and call the client and storage members from one controlling
// thread; startIO, stopIO and the IO queries may come from different threads (an audio layer
// starts a device under its lock and stops it without, to join the IO thread); the notice
// members may be called from any thread; IO callbacks run on the device's IO thread.

#include "core-audio/AudioServerPlugIn.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PlugInHost {
public:
    struct Notice {
        AudioObjectID objectID;
        std::vector<AudioObjectPropertyAddress> addresses;
        std::thread::id thread;
    };

    // The IO cycle's size: the server's, not the driver's, so the server answers a hosted
    // device's buffer frame size with it.
    static constexpr UInt32 kIOBufferFrames = 512;

    // What an IO client does each cycle: 'rite' hands the driver frames that the callback
    // produced for the cycle's output sample time; 'read' passes the driver's frames for the
    // cycle's input sample time to the callback. Frames are interleaved stereo float.
    struct IOClient {
        AudioObjectID device = 0;
        AudioObjectID stream = 0;
        UInt32 clientID = 0;
        UInt32 operation = kAudioServerPlugInIOOperationWriteMix;
        UInt32 bufferFrames = kIOBufferFrames;
        std::function<void(float* frames, UInt32 frameCount, Float64 sampleTime)> callback;
    };

    // Inside an IO client's callback: the host time of the sample time the callback was given
    // (on the host clock, or on the graph's while the graph drives the IO).
    static UInt64 callbackHostTime();

    // Loads a private copy of the module at modulePath and resolves the factory; null with
    // *error set on failure. stateFolder holds the settings storage ("storage.json").
    static std::unique_ptr<PlugInHost> load(const std::string& modulePath, const std::string& stateFolder,
                                            std::string* error, const char* factoryName = "createVirtualDevice");
    ~PlugInHost();

    AudioServerPlugInFactory factory() const { return mFactory; }
    // Factory, QueryInterface for the driver interface, Initialize. Answers Initialize's status,
    // or kAudioHardwareUnspecifiedError when the factory or QueryInterface refuse.
    OSStatus start();
    AudioServerPlugInDriverRef driver() const { return mDriver; }
    const AudioServerPlugInDriverInterface& driverInterface() const { return **mDriver; }
    AudioServerPlugInHostRef hostInterface() const;

    // Simulated processes: the host, like the real server, learns a client's bundle identifier
    // from the process itself, never from the client. directText false gives a string whose
    // text must be converted (see CFSimulation::createStringWithoutDirectText).
    void setProcessBundleID(pid_t pid, std::optional<std::string> bundleID, bool directText = true);
    OSStatus addClient(AudioObjectID device, UInt32 clientID, pid_t pid);
    OSStatus removeClient(AudioObjectID device, UInt32 clientID, pid_t pid);

    // Property helpers on behalf of a process.
    OSStatus getProperty(AudioObjectID object, pid_t pid, AudioObjectPropertyAddress address, UInt32 size, void* data,
                         UInt32* outSize = nullptr, UInt32 qualifierSize = 0, const void* qualifier = nullptr) const;
    OSStatus setProperty(AudioObjectID object, pid_t pid, AudioObjectPropertyAddress address, UInt32 size,
                         const void* data) const;
    UInt32 getUInt32(AudioObjectID object, pid_t pid, AudioObjectPropertySelector selector,
                     AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const;
    std::string getString(AudioObjectID object, pid_t pid, AudioObjectPropertySelector selector) const;

    // Settings storage as the driver wrote it (null when the key is not stored).
    CFPropertyListRef copyStoredValue(const std::string& key) const;
    void writeStoredValue(const std::string& key, CFPropertyListRef value);

    // PropertiesChanged calls, in order.
    std::vector<Notice> notices() const;
    void clearNotices();
    bool waitForNotices(size_t count, int timeoutMs) const;
    void setNoticeObserver(std::function<void(const Notice&)> observer);

    // IO: StartIO on this thread, then an IO thread that runs a cycle of bufferFrames each time
    // the host clock reaches the cycle's host time. stopIO ends the thread and calls StopIO.
    OSStatus startIO(const IOClient& client);
    OSStatus stopIO(AudioObjectID device, UInt32 clientID);
    UInt64 cyclesDone(AudioObjectID device, UInt32 clientID) const;
    // Driven clock: advances it by the given nanoseconds in steps of at most stepNs and, after
    // each step, waits until every IO thread has run all cycles that are due. True when all
    // threads kept up within the (real-time) bound.
    bool advanceClockAndWait(uint64_t nanoseconds, uint64_t stepNs, int timeoutMs = 5000);

    // Whether every IO thread waits for a cycle that is not yet due.
    bool ioCaughtUp() const;

    // Where the IO cycles come from. By default each started client has an IO thread that runs
    // its cycles on the host clock. From a graph (PipeWire's, through nodes this process
    // publishes), runGraphCycle runs the cycles of every started client on the graph's thread
    // instead: running IO threads end and their clients move over; moving back gives them IO
    // threads again. An IO thread stuck in its client's callback is left behind (never joined,
    // see kLeaveBehindAfter), here as in stopIO and the destructor: that client gets no cycles
    // until it is stopped. From a controlling thread.
    void setCyclesFromGraph(bool fromGraph);
    bool cyclesFromGraph() const { return mFromGraph.load(); }
    // On the graph's thread, one call at a time: a cycle of frameCount frames starting at the
    // graph's sample time (one time line for every client), run in slices of at most each
    // client's bufferFrames; writing clients first, then reading ones, so that a reader hears in
    // the same cycle what a writer wrote. Takes no lock and allocates nothing.
    void runGraphCycle(UInt32 frameCount, Float64 sampleTime, UInt64 hostTime);
    // The device's sample time now on the driver's own clock (its zero time stamps): where a
    // graph's time line takes over from the IO threads' without a jump.
    Float64 driverSampleTimeNow(AudioObjectID device) const;

private:
    struct IOThread;
    PlugInHost() = default;
    void ioLoop(IOThread& io);
    // False when the IO thread (ownThread) was left behind inside the callback: it then returns
    // at once.
    bool runCycle(IOThread& io, UInt32 frames, Float64 sample, UInt64 hostTime, Float64 inputSample,
                  Float64 outputSample, bool ownThread);
    void startThread(IOThread& io);
    bool endThread(IOThread& io, std::thread& thread);
    static void keepForEver(std::unique_ptr<IOThread> io);
    // An IO thread still inside its client's callback this long after it was told to stop (a
    // render stuck in an effect: a healthy one returns within a cycle) is left behind, not joined.
    static constexpr std::chrono::milliseconds kLeaveBehindAfter{5000};
    bool addToGraph(IOThread* io);
    // Clears the client's graph slot and waits until no graph cycle can still run it (at once on
    // the graph's thread: it is then freed later, by a controlling thread).
    bool leaveGraph(IOThread* io);
    void freeRetired();
    void persistStorage() const;
    CFStringRef bundleIDForProcess(pid_t pid) const;

    static OSStatus hostPropertiesChanged(AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count,
                                          const AudioObjectPropertyAddress* addresses);
    static OSStatus hostCopyFromStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* out);
    static OSStatus hostWriteToStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef value);
    static OSStatus hostDeleteFromStorage(AudioServerPlugInHostRef host, CFStringRef key);
    static OSStatus hostRequestConfigurationChange(AudioServerPlugInHostRef host, AudioObjectID device, UInt64 action,
                                                   void* info);

    void* mBinding = nullptr;  // the host reference handed to the driver (see PlugInHost.cpp)
    void* mModule = nullptr;
    AudioServerPlugInFactory mFactory = nullptr;
    AudioServerPlugInDriverRef mDriver = nullptr;
    std::string mStoragePath;

    mutable std::mutex mStorageMutex;
    std::map<std::string, CFPropertyListRef> mStorage;  // owned references

    struct ProcessInfo {
        std::optional<std::string> bundleID;
        bool directText = true;
    };
    std::map<pid_t, ProcessInfo> mProcesses;

    mutable std::mutex mNoticeMutex;
    mutable std::condition_variable mNoticeCondition;
    std::vector<Notice> mNotices;
    std::function<void(const Notice&)> mNoticeObserver;

    mutable std::mutex mIOThreadsMutex;  // guards the lists, never held while a thread is joined
    std::vector<std::unique_ptr<IOThread>> mIOThreads;
    std::vector<std::unique_ptr<IOThread>> mRetired;  // stopped from a graph cycle, freed later

    static constexpr size_t kMaxGraphClients = 32;
    std::atomic<bool> mFromGraph{false};
    std::array<std::atomic<IOThread*>, kMaxGraphClients> mGraphClients{};
    std::atomic<int> mGraphCycles{0};  // graph cycles running now (0 or 1)
    // Held while the clients move between IO threads and the graph, and by a stop from a
    // controlling thread, which then never meets a client half moved.
    std::mutex mModeMutex;
};
