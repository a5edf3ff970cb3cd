#include "devices/NVTSUSBSettingsReader.h"

#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"
#include "devices/NVTSUSBMicrophone.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <unistd.h>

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
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        if (queueAbandoned)
            (void)pollingQueue.release();  // its worker stays parked: joining it would wait for the transfer
        else
            pollingQueue.reset();  // joins the worker, which has left the loop
    }
    CNplThreadMutexLock lock(settingsMutex);
    lastReadSettings.clear();
}

void NVTSUSBSettingsReader::StartPolling()
{
    running = true;
    auto started = std::make_shared<Loop>();
    started->inside = true;  // before it is queued: a stop that comes first still waits for it
    std::lock_guard<std::mutex> lock(loopMutex);
    if (queueAbandoned) {
        (void)pollingQueue.release();
        pollingQueue = std::make_unique<NplDispatchQueue>("usb settings polling", 1);
        queueAbandoned = false;
    }
    loop = started;
    pollingQueue->dispatch([this, started] { pollingLoop(started); });
}

void NVTSUSBSettingsReader::StopPolling()
{
    stopLoop();
    CNplThreadMutexLock lock(settingsMutex);
    lastReadSettings.clear();
}

void NVTSUSBSettingsReader::stopLoop()
{
    running = false;
    wakePollingLoop();
    std::shared_ptr<Loop> current;
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        current = loop;
    }
    if (!current)
        return;
    std::unique_lock<std::mutex> lock(current->mutex);
    if (current->abandoned)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMilliseconds);
    if (current->changed.wait_until(lock, deadline, [&] { return !current->inside; }))
        return;
    // Past the limit only a transfer may hold the loop; any other step of it ends soon.
    current->changed.wait(lock, [&] { return !current->inside || current->inTransfer; });
    if (!current->inside)
        return;
    current->abandoned = true;
    lock.unlock();
    {
        std::lock_guard<std::mutex> queueLock(loopMutex);
        queueAbandoned = true;
    }
    NPL_WRN("a microphone's transfer has not returned within %d ms: its polling cycle is abandoned",
            kStopWaitMilliseconds);
}

void NVTSUSBSettingsReader::Loop::enterTransfer()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        inTransfer = true;
    }
    changed.notify_all();
}

bool NVTSUSBSettingsReader::Loop::leaveTransfer()
{
    std::lock_guard<std::mutex> lock(mutex);
    inTransfer = false;
    return !abandoned;
}

void NVTSUSBSettingsReader::ClearLastReadSettings()
{
    CNplThreadMutexLock lock(settingsMutex);
    lastReadSettings.clear();
}

void NVTSUSBSettingsReader::SetConnectedNorvaneDevicesIDs(std::vector<std::string> hardwareIDs)
{
    const bool none = hardwareIDs.empty();
    {
        CNplThreadMutexLock lock(idsMutex);
        connectedIDs = std::move(hardwareIDs);
    }
    // No cycle runs without a microphone to read, so none would forget the last readings: a
    // microphone listed again later is then reported in full, as one unplugged and plugged in.
    if (none)
        ClearLastReadSettings();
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
    CNplThreadMutexLock lock(idsMutex);
    if (!usbObserver)
        return microphones;
    for (const auto& hardwareID : connectedIDs)
        if (auto microphone = usbObserver->GetMicrophoneInterfaceWithHardwareID(hardwareID))
            microphones.push_back(std::move(microphone));
    return microphones;
}

namespace {

// Fills the record from the microphone's last read; its settings lock is held.
void CopyHardwareSettings(NVTSUSBMicrophone& microphone, NVTSNorvaneMicHardwareSettings& s)
{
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
}

// An abandoned cycle's thread: it touches nothing until the process ends (its locals, the
// microphones among them, are never destroyed).
[[noreturn]] void Park()
{
    for (;;)
        pause();
}

}  // namespace

void NVTSUSBSettingsReader::pollHardwareSettings() { pollCycle(nullptr); }

void NVTSUSBSettingsReader::pollCycle(Loop* cycleLoop)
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
        previous.swap(lastReadSettings);
    }

    for (const auto& microphone : connectedMicrophones()) {
        if (microphone->IsDFUInterface())
            continue;
        // The microphone's lock is held from its read to its last getter.
        std::unique_lock<std::recursive_mutex> microphoneLock(microphone->GetSettingsLock(), std::defer_lock);
        if (cycleLoop)
            cycleLoop->enterTransfer();
        microphoneLock.lock();
        int bytesRead = 0;
        const bool read = microphone->ReadMicrophoneConfiguration(bytesRead).Succeeded();
        if (cycleLoop && !cycleLoop->leaveTransfer()) {
            microphoneLock.unlock();
            Park();
        }
        if (!read)
            continue;  // read again next cycle, then reported in full
        NVTSNorvaneMicHardwareSettings settings;
        CopyHardwareSettings(*microphone, settings);
        microphoneLock.unlock();
        CNplThreadMutexLock lock(settingsMutex);
        lastReadSettings[microphone->GetSerialNumber()] = settings;
    }

    CNplThreadMutexLock lock(settingsMutex);
    for (const auto& [serialNumber, settings] : lastReadSettings) {
        const auto found = previous.find(serialNumber);
        if (found == previous.end())
            notifyChangeForMicWithHardwareId(serialNumber, settings, NVTSNorvaneMicHardwareSettings::allKeys());
        else if (settings != found->second)
            notifyChangeForMicWithHardwareId(serialNumber, settings, settings.changedKeys(found->second));
    }
}

void NVTSUSBSettingsReader::pollingLoop(const std::shared_ptr<Loop>& ownLoop)
{
    NPL_DBG("polling started");
    while (running) {
        // Without a microphone of ours to read the thread sleeps until the list or the state changes.
        if (!hasWork()) {
            // A cycle under way when the list emptied may have stored its readings after the
            // list's own clearing.
            ClearLastReadSettings();
            std::unique_lock<std::mutex> lock(wakeMutex);
            const uint64_t seen = wakeGeneration;
            if (!hasWork() && running)
                wake.wait(lock, [&] { return wakeGeneration != seen; });
            continue;
        }
        pollCycle(ownLoop.get());
        if (sleep) {
            sleep(kPollingPeriodMicroseconds);
        } else {
            std::unique_lock<std::mutex> lock(wakeMutex);
            wake.wait_for(lock, std::chrono::microseconds(kPollingPeriodMicroseconds), [&] { return !running; });
        }
    }
    NPL_DBG("polling stopped");
    // The last touch of the reader: once told, the stopping thread may destroy it.
    {
        std::lock_guard<std::mutex> lock(ownLoop->mutex);
        ownLoop->inside = false;
    }
    ownLoop->changed.notify_all();
}
