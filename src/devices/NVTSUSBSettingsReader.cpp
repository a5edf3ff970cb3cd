/*
 * Turns periodic reads of the microphones into change reports, with a loop that runs on a
 * one-worker queue. Setters store the ids and the USB observer and then wake the loop. Each cycle
 * resolves the ids to microphone objects, reads them into records, compares these with the records
 * of the cycle before and hands the differences to the observers. A count of loops lets a stop
 * wait until they have left, and a generation counter keeps a wake-up from being lost while the
 * loop is going idle.
 */
#include "devices/NVTSUSBSettingsReader.h"

#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"
#include "devices/NVTSUSBMicrophone.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <chrono>
#include <mutex>

NPL_DBG_MODULE("NVTSUSBSettingsReader");

NVTSUSBSettingsReader::NVTSUSBSettingsReader(SleepFunction sleepFunction)
    : pollingQueue(std::make_unique<NplDispatchQueue>("usb settings polling", 1)), sleep(std::move(sleepFunction))
{
}

NVTSUSBSettingsReader::~NVTSUSBSettingsReader()
{
    stopLoop();
    pollingQueue.reset();  // joins the worker, which has left the loop
    CNplThreadMutexLock lock(settingsMutex);
    lastReadSettings.clear();
}

void NVTSUSBSettingsReader::StartPolling()
{
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        ++loopsInside;  // before it is queued: a stop that comes first still waits for it
    }
    // Set before the loop is queued: a worker that started at once and still found false would
    // leave without a single cycle.
    running = true;
    pollingQueue->dispatch([this] { pollingLoop(); });
}

void NVTSUSBSettingsReader::StopPolling()
{
    stopLoop();
    // Cleared after the wait, since a cycle still under way could store its readings again. The
    // next start then reports in full.
    CNplThreadMutexLock lock(settingsMutex);
    lastReadSettings.clear();
}

void NVTSUSBSettingsReader::stopLoop()
{
    // The flag goes down before the wake-up, and the wake-up passes through wakeMutex. A loop
    // about to sleep has therefore either seen the flag already or is waiting when the
    // notification comes.
    running = false;
    wakePollingLoop();
    std::unique_lock<std::mutex> lock(loopMutex);
    // An observer told on the polling thread that stops it: the loop leaves once it returns.
    if (std::this_thread::get_id() == loopThread)
        return;
    // Queued loops count too: after a start followed at once by a stop the count is 1, then the
    // worker enters the loop, finds running false and brings it to 0.
    loopLeft.wait(lock, [&] { return loopsInside == 0; });
}

void NVTSUSBSettingsReader::ClearLastReadSettings()
{
    CNplThreadMutexLock lock(settingsMutex);
    lastReadSettings.clear();
}

void NVTSUSBSettingsReader::SetConnectedNorvaneDevicesIDs(std::vector<std::string> hardwareIDs)
{
    // Noted before the move below, after which the content of hardwareIDs can no longer be relied
    // on.
    const bool none = hardwareIDs.empty();
    {
        CNplThreadMutexLock lock(idsMutex);
        connectedIDs = std::move(hardwareIDs);
    }
    // No cycle runs without a microphone to read, so none would forget the last readings: a
    // microphone listed again later is then reported in full, as one unplugged and plugged in.
    if (none)
        ClearLastReadSettings();
    // Called with idsMutex released: the idle wait takes idsMutex while holding wakeMutex, so a
    // wake-up from inside the block above could deadlock.
    wakePollingLoop();
}

void NVTSUSBSettingsReader::SetUSBDeviceObserver(std::shared_ptr<NVTSDeviceObserverUSB> observer)
{
    {
        CNplThreadMutexLock lock(idsMutex);
        usbObserver = std::move(observer);
    }
    wakePollingLoop();
}

bool NVTSUSBSettingsReader::hasWork()
{
    CNplThreadMutexLock lock(idsMutex);
    return usbObserver && !connectedIDs.empty();
}

void NVTSUSBSettingsReader::wakePollingLoop()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        // A counter needs no resetting: the idle loop remembers the value it saw, say 7, and a
        // later wake-up makes it 8, even if it comes just before the wait begins.
        ++wakeGeneration;
    }
    wake.notify_all();
}

std::shared_ptr<NVTSDeviceObserverUSB> NVTSUSBSettingsReader::GetUSBDeviceObserver()
{
    CNplThreadMutexLock lock(idsMutex);
    return usbObserver;
}

void NVTSUSBSettingsReader::addObserver(std::weak_ptr<NVTSNorvaneMicHardwareSettingsObserver> observer)
{
    const auto given = observer.lock();
    if (!given)
        return;
    for (const auto& entry : observers)
        if (entry.lock() == given)
            return;
    observers.push_back(std::move(observer));
}

void NVTSUSBSettingsReader::removeObserver(std::weak_ptr<NVTSNorvaneMicHardwareSettingsObserver> observer)
{
    // Entries are matched by the live object behind them, so an observer has to be removed while a
    // shared pointer to it still exists. Expired entries are passed over when changes are
    // reported.
    const auto given = observer.lock();
    if (!given)
        return;
    for (auto it = observers.begin(); it != observers.end(); ++it)
        if (it->lock() == given) {
            observers.erase(it);
            return;
        }
}

void NVTSUSBSettingsReader::notifyChangeForMicWithHardwareId(const std::string& serialNumber,
                                                             const NVTSNorvaneMicHardwareSettings& settings,
                                                             const std::vector<std::string>& keys)
{
    for (const auto& entry : observers)
        if (auto observer = entry.lock())
            observer->norvaneMicrophoneHardwareSettingDidChange(serialNumber, settings, keys);
}

std::shared_ptr<NVTSUSBMicrophone> NVTSUSBSettingsReader::microphoneForHardwareID(const std::string& hardwareID)
{
    std::shared_ptr<NVTSDeviceObserverUSB> observer;
    {
        CNplThreadMutexLock lock(idsMutex);
        observer = usbObserver;
    }
    return observer ? observer->GetMicrophoneInterfaceWithHardwareID(hardwareID) : nullptr;
}

unsigned int NVTSUSBSettingsReader::GetSampleRate(const std::string& hardwareID)
{
    auto microphone = microphoneForHardwareID(hardwareID);
    return microphone ? unsigned(microphone->GetMicrophoneSampleRate()) : 0;
}

std::vector<std::shared_ptr<NVTSUSBMicrophone>> NVTSUSBSettingsReader::connectedMicrophones()
{
    std::vector<std::shared_ptr<NVTSUSBMicrophone>> microphones;
    // Held across the lookups, so that ids and observer belong together. The shared pointers
    // returned keep the microphones alive while they are read, even if the list changes meanwhile.
    CNplThreadMutexLock lock(idsMutex);
    if (!usbObserver)
        return microphones;
    for (const auto& hardwareID : connectedIDs)
        if (auto microphone = usbObserver->GetMicrophoneInterfaceWithHardwareID(hardwareID))
            microphones.push_back(std::move(microphone));
    return microphones;
}

namespace {

// Reads the device and fills the record from the one read; false when the read failed.
bool ReadHardwareSettings(NVTSUSBMicrophone& microphone, NVTSNorvaneMicHardwareSettings& s)
{
    // The lock is recursive, as the read takes it again. Held up to the last getter, it stops a
    // settings write from changing the image halfway, which would mix two states in one record.
    std::lock_guard<std::recursive_mutex> lock(microphone.GetSettingsLock());
    int bytesRead = 0;
    if (!microphone.ReadMicrophoneConfiguration(bytesRead).Succeeded())
        return false;
    s.mGain = microphone.GetMicrophoneGain();
    s.mOutputVolume = microphone.GetMicrophoneOutputVolume();
    s.mDirectMonitorVolume = microphone.GetMicrophoneDirectMonitorVolume();
    s.mPolarization = microphone.GetMicrophonePolarization();
    s.mLowCut = microphone.GetMicrophoneLowCut();
    s.mXLRLowCutType = microphone.GetMicrophoneLowCutXLR();
    s.mPeakveil = microphone.GetMicrophonePeakveil();
    s.mMute = microphone.GetMicrophoneMute();
    s.mGainLock = microphone.GetMicrophoneGainLock();
    s.mLedFlipped = microphone.GetMicrophoneLEDFlip();
    s.mPhantomPower = microphone.GetMicrophonePhantomPower();
    s.mGainReductionLED = microphone.GetGainReductionLedEnabled();
    s.mHeadphoneLowImpedance = microphone.GetHeadphoneLowImpedance();
    s.mFirmwareIsWritingFlash = microphone.GetFirmWareIsWritingFlash();
    s.mDialFunction = microphone.GetMicrophoneVolumeSelect();
    microphone.GetMicrophoneLEDColorGeneralXLR(s.mGeneralColor[0], s.mGeneralColor[1], s.mGeneralColor[2]);
    microphone.GetMicrophoneLEDColorMuteXLR(s.mMuteColor[0], s.mMuteColor[1], s.mMuteColor[2]);
    microphone.GetMicrophoneLEDColorGrXLR(s.mGainReductionColor[0], s.mGainReductionColor[1],
                                          s.mGainReductionColor[2]);
    s.mLedBrightness = uint8_t(microphone.GetLedBrightness());
    return true;
}

}  // namespace

void NVTSUSBSettingsReader::pollHardwareSettings()
{
    std::shared_ptr<NVTSDeviceObserverUSB> observer;
    {
        CNplThreadMutexLock lock(idsMutex);
        observer = usbObserver;
    }
    if (!observer || !observer->IsAnyAudioMicrophoneConnected()) {
        CNplThreadMutexLock lock(settingsMutex);
        lastReadSettings.clear();
        return;
    }

    std::map<std::string, NVTSNorvaneMicHardwareSettings> previous;
    {
        CNplThreadMutexLock lock(settingsMutex);
        // Taking the old readings out leaves an empty map that this cycle's successful reads fill.
        // A microphone that fails or is missing for one cycle has no entry to be compared with in
        // the next, and so comes back with all keys.
        previous.swap(lastReadSettings);
    }

    for (const auto& microphone : connectedMicrophones()) {
        if (microphone->IsDFUInterface())
            continue;
        NVTSNorvaneMicHardwareSettings settings;
        if (!ReadHardwareSettings(*microphone, settings))
            continue;  // read again next cycle, then reported in full
        // Taken for each result and after the read, so that a thread clearing the readings does
        // not wait for USB transfers.
        CNplThreadMutexLock lock(settingsMutex);
        lastReadSettings[microphone->GetSerialNumber()] = settings;
    }

    // Keeps the map from being cleared during the iteration; a thread that wants to clear it waits
    // until the observers have returned.
    CNplThreadMutexLock lock(settingsMutex);
    for (const auto& [serialNumber, settings] : lastReadSettings) {
        const auto found = previous.find(serialNumber);
        if (found == previous.end())
            notifyChangeForMicWithHardwareId(serialNumber, settings, NVTSNorvaneMicHardwareSettings::allKeys());
        else if (settings != found->second)
            notifyChangeForMicWithHardwareId(serialNumber, settings, settings.changedKeys(found->second));
    }
}

void NVTSUSBSettingsReader::pollingLoop()
{
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        loopThread = std::this_thread::get_id();
    }
    NPL_DBG("polling started");
    while (running) {
        // Without a microphone of ours to read the thread sleeps until the list or the state changes.
        if (!hasWork()) {
            // A cycle under way when the list emptied may have stored its readings after the
            // list's own clearing.
            ClearLastReadSettings();
            std::unique_lock<std::mutex> lock(wakeMutex);
            // hasWork is asked again under wakeMutex because the list may have been filled since
            // the first check. Setters store first and count up afterwards, so a change is either
            // visible here or raises the counter past the value just noted.
            const uint64_t seen = wakeGeneration;
            if (!hasWork() && running)
                wake.wait(lock, [&] { return wakeGeneration != seen; });
            continue;
        }
        pollHardwareSettings();
        if (sleep) {
            sleep(kPollingPeriodMicroseconds);
        } else {
            std::unique_lock<std::mutex> lock(wakeMutex);
            // List changes notify this wait too, but only a stop ends it early; a new list is
            // picked up by the next cycle. The 200 ms come on top of the cycle's own time: after a
            // cycle of 30 ms the next one starts 230 ms after the first began.
            wake.wait_for(lock, std::chrono::microseconds(kPollingPeriodMicroseconds), [&] { return !running; });
        }
    }
    NPL_DBG("polling stopped");
    // The loop's last touch of the reader: the stopping thread may destroy it once told.
    std::lock_guard<std::mutex> lock(loopMutex);
    --loopsInside;
    loopLeft.notify_all();
}
