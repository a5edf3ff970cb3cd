// Notices settings changed on our microphones themselves (a turned dial, a touched mute, a
// firmware flash): on its own queue it reads every connected microphone of the active
// configuration each polling period, keeps the last values per serial number, and tells its
// observers which keys changed. Without a connected microphone (or without the USB observer)
// the queue's thread sleeps until either is set, and the last readings are forgotten, as a cycle
// without microphones would: a microphone listed again is reported in full. Also the way from a
// hardware id to the connected microphone.
//
// Threads: one worker ("usb settings polling") reads and reports. StartPolling, StopPolling,
// ClearLastReadSettings and SetConnectedNorvaneDevicesIDs may be called from any thread;
// observers and the USB device observer are set while polling is stopped. Locks, outermost
// first: the ids mutex, then the USB observer's device-list mutex; a microphone's settings lock
// is held from its read to its last getter and never around an observer query; the settings
// mutex is held while observers run; the wake mutex is outermost and held only by the idle wait
// and its wake-up (which takes the ids mutex inside it).
//
// Stopping: StopPolling and the reader's end return once the loop has left (a cycle under way
// completes: each microphone's transfer gives up after 500 ms), so nothing of the reader runs
// on once they returned, e.g. while the program's statics are destroyed at its exit. Called on
// the polling thread itself (an observer), StopPolling does not wait.
#pragma once

#include "devices/NVTSNorvaneMicHardwareSettings.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NplDispatchQueue;
class NVTSDeviceObserverUSB;
class NVTSNorvaneMicHardwareSettingsObserver;
class NVTSUSBMicrophone;

class NVTSUSBSettingsReader {
public:
    static constexpr uint32_t kPollingPeriodMicroseconds = 200000;
    // The wait after each cycle; tests drive it instead of sleeping.
    using SleepFunction = std::function<void(uint32_t microseconds)>;

    // Without a sleep function the polling thread waits for real, and a stop ends the wait; a
    // sleep function must return for a stop to.
    explicit NVTSUSBSettingsReader(SleepFunction sleep = nullptr);
    virtual ~NVTSUSBSettingsReader();
    NVTSUSBSettingsReader(const NVTSUSBSettingsReader&) = delete;
    NVTSUSBSettingsReader& operator=(const NVTSUSBSettingsReader&) = delete;

    // The first cycle runs at once, then one per period until StopPolling, while there are
    // microphones to read; else the first cycle runs once some are set. A cycle under way when
    // polling stops completes, and StopPolling waits for it.
    void StartPolling();
    void StopPolling();
    // The next cycle reports every key of every microphone.
    void ClearLastReadSettings();
    // The hardware ids of our microphones among the active configuration's inputs; an empty
    // list forgets the last readings.
    void SetConnectedNorvaneDevicesIDs(std::vector<std::string> hardwareIDs);
    void SetUSBDeviceObserver(std::shared_ptr<NVTSDeviceObserverUSB> observer);
    std::shared_ptr<NVTSDeviceObserverUSB> GetUSBDeviceObserver();

    // Expired pointers and observers already listed are ignored.
    void addObserver(std::weak_ptr<NVTSNorvaneMicHardwareSettingsObserver> observer);
    void removeObserver(std::weak_ptr<NVTSNorvaneMicHardwareSettingsObserver> observer);
    void notifyChangeForMicWithHardwareId(const std::string& serialNumber,
                                          const NVTSNorvaneMicHardwareSettings& settings,
                                          const std::vector<std::string>& keys);

    std::shared_ptr<NVTSUSBMicrophone> microphoneForHardwareID(const std::string& hardwareID);
    unsigned int GetSampleRate(const std::string& hardwareID);
    // The microphone of each connected id, in list order; ids without one are left out.
    std::vector<std::shared_ptr<NVTSUSBMicrophone>> connectedMicrophones();
    // One cycle: read every connected microphone outside firmware-update mode and report what
    // changed (all keys for a microphone not read in the cycle before). Polling thread, or a
    // test while polling is stopped.
    void pollHardwareSettings();

private:
    void pollingLoop();
    // Stops the loop and waits for it as the class comment says.
    void stopLoop();
    bool hasWork();
    void wakePollingLoop();

    std::atomic<bool> running{false};
    std::mutex loopMutex;  // guards the three below
    std::condition_variable loopLeft;
    int loopsInside = 0;  // loops queued or running
    std::thread::id loopThread;
    std::unique_ptr<NplDispatchQueue> pollingQueue;
    std::shared_ptr<NVTSDeviceObserverUSB> usbObserver;
    std::vector<std::string> connectedIDs;
    CNplThreadMutex idsMutex;
    std::vector<std::weak_ptr<NVTSNorvaneMicHardwareSettingsObserver>> observers;
    std::map<std::string, NVTSNorvaneMicHardwareSettings> lastReadSettings;
    CNplThreadMutex settingsMutex;
    SleepFunction sleep;
    std::mutex wakeMutex;
    std::condition_variable wake;
    uint64_t wakeGeneration = 0;
};
