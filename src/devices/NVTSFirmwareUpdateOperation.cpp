/*
 * Runs one firmware update over USB: it reads and checks the image, brings the microphone into DFU
 * mode, sends the image block by block and waits for the microphone to come back.
 * StartFirmwareUpdate does the checks on the caller's thread and queues Run, which takes the
 * remaining steps in order on a global queue and goes straight to the cleanup once a step fails.
 * The steps share one device interface, with deviceMutex for it and stateMutex for the state,
 * progress and callbacks. Where both are held, deviceMutex is taken first; the reverse order could
 * deadlock. Listeners are called from the main queue, not from the worker.
 */
#include "devices/NVTSFirmwareUpdateOperation.h"

#include "devices/NVTSDfuFileSuffix.h"
#include "devices/NVTSDfuRequests.h"
#include "devices/NVTSUSBMicrophone.h"

#include "device-support/NVAVDeviceUSB.h"
#include "dispatch/Dispatch.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThreadMutex.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

NPL_DBG_MODULE("NVTSFirmwareUpdate");

namespace {

constexpr uint16_t kNorvaneVendorID = 0x4E56;
constexpr size_t kMiniImageLimit = 65536;
constexpr uint16_t kDetachTimeoutMs = 5000;
constexpr uint32_t kBlockPollMinimumMs = 25;
constexpr uint32_t kIdlePollMinimumMs = 50;
// Tries per block in total: the first send and up to five repeats, 25 ms apart.
constexpr int kDownloadAttempts = 6;

// The pause before the next status request: the device's bwPollTimeout (at least the minimum),
// never past the limit. 0 when the device asks for more than the limit leaves: its bwPollTimeout
// reaches hours, and sleeping it first would leave the update hanging long after the limit.
uint32_t PollWait(uint32_t pollTimeout, uint32_t minimum, uint32_t waited, uint32_t limit)
{
    // Callers test waited against the limit first, so in their loops left is at least 1 and a
    // result of 0 means the device asked for too much. With a limit of 1000, a minimum of 25 and
    // 990 already waited, left is 10: a request for 0 ms is raised to 25 and cut to 10, while a
    // request for 20 ms gives 0.
    const uint32_t left = waited < limit ? limit - waited : 0;
    if (pollTimeout > left)
        return 0;
    return std::min(std::max(pollTimeout, minimum), left);
}

// Custom type 4, custom code 2: a failed firmware update.
NVAVResult DfuError() { return NVAVResult(kNVAVResultCustomTypeDevice, 2); }

bool IsOk(const NVAVResult& result) { return result == NVAVResult::Ok; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

// The interface is borrowed from the microphone while opened is false and belongs to this
// operation while it is true. Code that stores an interface must set opened to match, or the
// microphone's own interface would be closed or an opened one left open.
struct NVTSFirmwareUpdateOperation::DeviceBlock {
    IOUSBDeviceInterface500** interface = nullptr;
    bool opened = false;  // the interface is the DFU-mode device this operation opened
    uint16_t dfuInterface = 0;
    CNplThreadMutex deviceMutex;
    CNplThreadMutex stateMutex;

    // Lets go of the interface; one this operation opened is closed.
    void release()
    {
        if (opened && interface != nullptr)
            IOKit::CloseDevice(interface);
        // Clearing both fields makes a further release do nothing, which matters because the
        // detach step, the end of Run and the destructor each call it.
        interface = nullptr;
        opened = false;
    }
};

NVTSFirmwareUpdateOperation::NVTSFirmwareUpdateOperation(std::shared_ptr<NVTSUSBMicrophone> mic, std::string id,
                                                         std::string path, SleepFunction sleepFunction)
    : device(std::make_unique<DeviceBlock>()),
      microphone(std::move(mic)),
      inputID(std::move(id)),
      firmwarePath(std::move(path)),
      sleep(std::move(sleepFunction))
{
}

// The queued Run holds a shared pointer to the operation, so this cannot happen while the worker
// is still using the interface.
NVTSFirmwareUpdateOperation::~NVTSFirmwareUpdateOperation() { device->release(); }

// Maps 111 to 110 and leaves 110 as it is, so it can be applied whichever mode the microphone is
// in. DFUProductID is the counterpart and takes both to 111.
uint16_t NVTSFirmwareUpdateOperation::ApplicationProductID(uint16_t productID)
{
    switch (productID) {
    case 111:
    case 113:
    case 115:
    case 126:
    case 167:
        return uint16_t(productID - 1);
    default:
        return productID;
    }
}

uint16_t NVTSFirmwareUpdateOperation::DFUProductID(uint16_t productID)
{
    switch (productID) {
    case 110:
    case 112:
    case 114:
    case 125:
    case 166:
        return uint16_t(productID + 1);
    default:
        return productID;  // already the DFU id, or a model that keeps its id (the Mini)
    }
}

bool NVTSFirmwareUpdateOperation::IsImageAcceptable(const NVTSUSBMicrophone& mic, const std::vector<uint8_t>& bytes)
{
    if (mic.IsCirroMini())
        return bytes.size() <= kMiniImageLimit;
    NVTSDfuFileSuffix suffix;
    if (!NVTSDfuFileSuffix::Read(bytes, suffix))
        return false;
    const uint16_t productID = mic.GetDeviceID().productID;
    // Both ids are derived from the current one, so an image gets the same verdict in either mode:
    // a microphone showing 110 or 111 is matched against 110 and 111.
    return suffix.Matches(kNorvaneVendorID, ApplicationProductID(productID), DFUProductID(productID));
}

void NVTSFirmwareUpdateOperation::SetStateChangeCallback(StateChangeCallback callback)
{
    CNplThreadMutexLock lock(device->stateMutex);
    // After the swap the old callback sits in the parameter, which is destroyed after the lock is
    // gone, so whatever it captured is not torn down while stateMutex is held.
    stateChangeCallback.swap(callback);
}

void NVTSFirmwareUpdateOperation::SetProgressCallback(ProgressCallback callback)
{
    CNplThreadMutexLock lock(device->stateMutex);
    progressCallback.swap(callback);
}

const std::string& NVTSFirmwareUpdateOperation::GetInputID() const { return inputID; }

int NVTSFirmwareUpdateOperation::GetFirmwareUpdateProgress()
{
    CNplThreadMutexLock lock(device->stateMutex);
    return progress;
}

NVTSDfuState NVTSFirmwareUpdateOperation::GetDfuState()
{
    CNplThreadMutexLock lock(device->stateMutex);
    return state.load();
}

// Idle counts as running too, so an operation that has been created but not started already blocks
// a second one for its input. The state is read without the mutex.
bool NVTSFirmwareUpdateOperation::IsRunning() const
{
    const NVTSDfuState now = state.load();
    return now != NVTSDfuStateFinished && now != NVTSDfuStateFailed;
}

void NVTSFirmwareUpdateOperation::advanceState(NVTSDfuState newState)
{
    CNplThreadMutexLock lock(device->stateMutex);
    // The state changes at once but the listener hears of it about 100 ms later, so IsRunning can
    // be false before the Finished or Failed call arrives. The call carries a copy of newState and
    // thus reports this change even if the state has moved on.
    state = newState;
    if (!stateChangeCallback)
        return;
    // The posted call keeps the operation (when shared) and the callback alive.
    auto keep = weak_from_this().lock();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 100 * int64_t(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                   [keep, callback = stateChangeCallback, id = inputID, newState] { callback(id, newState); });
}

void NVTSFirmwareUpdateOperation::UpdateProgress(int value)
{
    CNplThreadMutexLock lock(device->stateMutex);
    progress = value;
    if (!progressCallback)
        return;
    auto keep = weak_from_this().lock();
    // Progress is posted without the delay used for states, so the first progress calls can arrive
    // before the call that announces In Progress.
    dispatch_async(dispatch_get_main_queue(),
                   [keep, callback = progressCallback, id = inputID, now = state.load(), value] {
                       callback(id, now, value);
                   });
}

void NVTSFirmwareUpdateOperation::Sleep(uint32_t milliseconds)
{
    if (sleep)
        sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Needs an operation owned by a shared pointer, because shared_from_this is used to keep it alive
// for the worker. An Ok result means only that the worker was queued; the outcome of the update
// comes through the state.
NVAVResult NVTSFirmwareUpdateOperation::StartFirmwareUpdate()
{
    NVAVResult result = NVAVResult::Ok;
    advanceState(NVTSDfuStateInitializing);

    // The image is read once, whole, so that what was checked is what is sent.
    if (!ReadWholeFile(firmwarePath, image)) {
        NPL_ERR("cannot read firmware file %s", firmwarePath.c_str());
        image.clear();
        result = NVAVResult::ErrCouldNotOpenFile;
    } else if (microphone && !IsImageAcceptable(*microphone, image)) {
        NPL_ERR("firmware file %s is not an image for this microphone", firmwarePath.c_str());
        result = NVAVResult::ErrInvalidFormat;
    }

    bool alreadyInDFUMode = false;
    {
        CNplThreadMutexLock lock(device->deviceMutex);
        device->interface = microphone ? microphone->GetDeviceInterface() : nullptr;
        device->opened = false;
        alreadyInDFUMode = microphone && microphone->IsDFUInterface();
    }
    // The interface is a pointer to a pointer to a function table, so both levels are tested
    // before a call goes through it. This failure takes precedence over a file error found above.
    if (device->interface == nullptr || *device->interface == nullptr) {
        NPL_ERR("error opening microphone device");
        device->interface = nullptr;
        advanceState(NVTSDfuStateFailed);
        return -18;
    }
    // The location is noted while the microphone is still reachable. The device drops off the bus
    // and returns under another product id, and the location is what ties it to the same port.
    UInt32 locationID = 0;
    (*device->interface)->GetLocationID(device->interface, &locationID);

    if (IsOk(result)) {
        auto self = shared_from_this();
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                       [self, alreadyInDFUMode, locationID] { self->Run(alreadyInDFUMode, locationID); });
    } else {
        advanceState(NVTSDfuStateFailed);
    }
    return result;
}

void NVTSFirmwareUpdateOperation::Run(bool alreadyInDFUMode, uint32_t locationID)
{
    // Each step below runs only if the one before it succeeded, while the release and the final
    // state change happen in either case.
    Sleep(2000);
    NVAVResult result = NVAVResult::Ok;
    if (!alreadyInDFUMode)
        result = DetachMicInterface();
    if (IsOk(result))
        result = OpenDFUInterface(locationID);
    if (IsOk(result))
        result = DownloadFirmwareToDFUInterface(microphone->IsCirroMini());
    if (IsOk(result)) {
        // The Mini is waited for until idle and then sent a DETACH of its own to leave DFU mode.
        // The other models get no second DETACH.
        if (microphone->IsCirroMini()) {
            result = WaitForDFUIdle(false);
            if (IsOk(result))
                result = DetachMicInterface();
        } else {
            result = WaitForDFUDeviceDisconnect();
        }
    }
    // This wait returns nothing: a microphone that does not reappear in time is logged, and the
    // update still counts as finished because the image was taken.
    if (IsOk(result))
        WaitForMicInterface(locationID);
    {
        // The interface is let go before the final state is set. Once IsRunning turns false
        // another update may start, and it must not find the device still held by this one.
        CNplThreadMutexLock lock(device->deviceMutex);
        device->release();
    }
    advanceState(IsOk(result) ? NVTSDfuStateFinished : NVTSDfuStateFailed);
}

NVAVResult NVTSFirmwareUpdateOperation::DetachMicInterface()
{
    Sleep(1000);
    CNplThreadMutexLock lock(device->deviceMutex);
    NVAVResult result = NVAVResult::Ok;
    IOReturn err = IOKit::GetDFUInterface(device->interface, &device->dfuInterface);
    advanceState(NVTSDfuStateEnteringDFUMode);
    if (err != kIOReturnSuccess) {
        // Without a DFU interface the DETACH would go to some other interface.
        NPL_ERR("detach returned error: %x", unsigned(err));
        result = DfuError();
    } else {
        // A device may reset before it acknowledges; the next step finds out whether it detached.
        err = IOKit::DFUDetach(device->interface, device->dfuInterface, kDetachTimeoutMs);
        if (err != kIOReturnSuccess)
            NPL_ERR("detach returned error: %x", unsigned(err));
    }
    // Dropping the interface on both outcomes matters to OpenDFUInterface, which takes a non-null
    // interface as found and would otherwise go on with the one from before the detach.
    device->release();
    return result;
}

// Looks for the DFU-mode device at the old location, up to kOpenAttempts times with 100 ms pauses,
// because it takes time to reappear after the detach.
NVAVResult NVTSFirmwareUpdateOperation::OpenDFUInterface(uint32_t locationID)
{
    const uint16_t productID = DFUProductID(microphone->GetDeviceID().productID);
    bool found = false;
    for (int attempt = 0; attempt < kOpenAttempts && !found; ++attempt) {
        {
            CNplThreadMutexLock lock(device->deviceMutex);
            io_service_t service = IOKit::GetDeviceRefAtLocation(kNorvaneVendorID, productID, locationID, true);
            if (service != 0) {
                device->interface = IOKit::GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, true);
                device->opened = device->interface != nullptr;
                // The lookup's reference is given back whether or not the device could be opened;
                // the interface is used without it from here on.
                IOObjectRelease(service);
            }
            // Judged by the interface and not by the service, so a microphone that was in DFU mode
            // from the start can go on with its borrowed interface when the lookup finds nothing.
            found = device->interface != nullptr;
        }
        // The pause lies outside the lock's scope, so deviceMutex is free between attempts.
        if (!found) {
            NPL_INF("couldn't get DFU interface, retrying");
            Sleep(100);
        }
    }
    if (!found) {
        NPL_ERR("device is not detaching itself");
        return DfuError();
    }
    NVAVResult result = NVAVResult::Ok;
    {
        CNplThreadMutexLock lock(device->deviceMutex);
        // The number is read again because the device may number its interfaces differently in DFU
        // mode.
        const IOReturn err = IOKit::GetDFUInterface(device->interface, &device->dfuInterface);
        if (err != kIOReturnSuccess) {
            NPL_ERR("GetDFUInterface returned err 0x%x", unsigned(err));
            result = DfuError();
        }
    }
    Sleep(100);
    return result;
}

NVAVResult NVTSFirmwareUpdateOperation::DownloadFirmwareToDFUInterface(bool cirroMini)
{
    advanceState(NVTSDfuStateInProgress);
    NVAVResult result = NVAVResult::Ok;
    // A ".dfu" image goes without its suffix; the Mini's ".rfw" image goes whole.
    const size_t total = cirroMini ? image.size() : image.size() - std::min(image.size(), NVTSDfuFileSuffix::kLength);
    // With 64-byte blocks, 130 bytes go out as blocks 0, 1 and 2 of 64, 64 and 2 bytes, and the
    // closing empty request is block 3.
    const size_t blockSize = cirroMini ? 4096 : 64;
    size_t remaining = total;
    uint16_t block = 0;
    while (remaining > 0) {
        uint16_t length = uint16_t(std::min(blockSize, remaining));
        const uint8_t* data = image.data() + (total - remaining);
        NPL_DBG("download fw: %d (%lld remaining)", int(length), static_cast<long long>(remaining));
        CNplThreadMutexLock lock(device->deviceMutex);
        IOReturn err = kIOReturnSuccess;
        for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
            if (attempt > 0) {
                NPL_ERR("retrying DFUDownload command after previouse error 0x%x", unsigned(err));
                Sleep(25);
            }
            // DFUDownload overwrites its length argument with the count the device took, so each
            // try gets a fresh copy and length stays intact for the bookkeeping below.
            uint16_t sent = length;
            err = IOKit::DFUDownload(device->interface, device->dfuInterface, block, sent, data);
            if (err == kIOReturnSuccess)
                break;
        }
        if (err != kIOReturnSuccess) {
            NPL_ERR("error uploading firmware: 0x%x", unsigned(err));
            result = DfuError();
            break;
        }
        uint32_t waited = 0;
        // The next block may go out only once the device reports dfuDNLOAD-IDLE; sync and busy
        // states are polled again. The status call's own result can be ignored, since a failed
        // request reads as dfuERROR and ends the loop.
        for (;;) {
            IOKit::DFUStatus status;
            IOKit::DFUGetStatus(device->interface, device->dfuInterface, &status);
            NPL_DBG("dfu: state: %d (%s)", int(status.state), IOKit::GetStringForDFUStatusCode(status.status));
            if (status.state == IOKit::kDFUStateDownloadIdle)
                break;
            if (status.state == IOKit::kDFUStateError) {
                NPL_ERR("dfu error after block %d: %s", int(block), IOKit::GetStringForDFUStatusCode(status.status));
                result = DfuError();
                break;
            }
            if (waited >= kBlockStatusLimitMs) {
                NPL_ERR("dfu: block %d not taken within %u ms", int(block), unsigned(kBlockStatusLimitMs));
                result = DfuError();
                break;
            }
            const uint32_t wait = PollWait(status.pollTimeout, kBlockPollMinimumMs, waited, kBlockStatusLimitMs);
            if (wait == 0) {
                NPL_ERR("dfu: device asks to wait %u ms for block %d, more than the %u ms left of its %u ms limit",
                        unsigned(status.pollTimeout), int(block), unsigned(kBlockStatusLimitMs - waited),
                        unsigned(kBlockStatusLimitMs));
                result = DfuError();
                break;
            }
            Sleep(wait);
            // Only the pauses are added up, not the time the status requests take, so the limit is
            // on waiting and not on elapsed time.
            waited += wait;
        }
        if (!IsOk(result)) {
            // Leave the device idle for another attempt instead of sending the rest.
            IOKit::DFUClearStatus(device->interface, device->dfuInterface);
            // Clearing the status takes the device out of dfuERROR, and the abort brings it back
            // from the other download states. Their results do not matter, as the update has
            // failed already.
            IOKit::DFUAbort(device->interface, device->dfuInterface);
            break;
        }
        // Reported before remaining shrinks, so it counts the bytes ahead of this block: 200 bytes
        // in 64-byte blocks give 0, 32, 64 and 96. The division is sound because the loop runs
        // only while total is above zero.
        UpdateProgress(int((total - remaining) * 100 / total));
        remaining -= length;
        ++block;
    }
    if (IsOk(result)) {
        CNplThreadMutexLock lock(device->deviceMutex);
        uint16_t none = 0;
        // A download request without data tells the device that the image is complete and lets it
        // start writing it for good. It is sent only if every block was taken.
        const IOReturn err = IOKit::DFUDownload(device->interface, device->dfuInterface, block, none, nullptr);
        if (err != kIOReturnSuccess) {
            NPL_ERR("error uploading firmware: %d", int(err));
            result = DfuError();
        }
    }
    return result;
}

// Polls after the closing request until the device reports dfuIDLE. A device that stops answering
// reads as dfuERROR and so fails the update.
NVAVResult NVTSFirmwareUpdateOperation::WaitForDFUIdle(bool underLock)
{
    uint32_t waited = 0;
    for (;;) {
        IOKit::DFUStatus status;
        {
            CNplThreadMutexLock lock(device->deviceMutex, underLock);
            IOKit::DFUGetStatus(device->interface, device->dfuInterface, &status);
        }
        NPL_DBG("dfu: state: %d (%s)", int(status.state), IOKit::GetStringForDFUStatusCode(status.status));
        if (status.state == IOKit::kDFUStateIdle)
            return NVAVResult::Ok;
        if (status.state == IOKit::kDFUStateError) {
            NPL_ERR("dfu error after the download: %s", IOKit::GetStringForDFUStatusCode(status.status));
            return DfuError();
        }
        if (waited >= kIdleWaitLimitMs) {
            NPL_ERR("dfu: device did not become idle within %u ms", unsigned(kIdleWaitLimitMs));
            return DfuError();
        }
        // Checked before sleeping, so one very long request from the device ends the wait now
        // instead of holding the worker past the limit.
        const uint32_t wait = PollWait(status.pollTimeout, kIdlePollMinimumMs, waited, kIdleWaitLimitMs);
        if (wait == 0) {
            NPL_ERR("dfu: device asks to wait %u ms after the download, more than the %u ms left of its %u ms limit",
                    unsigned(status.pollTimeout), unsigned(kIdleWaitLimitMs - waited), unsigned(kIdleWaitLimitMs));
            return DfuError();
        }
        Sleep(wait);
        waited += wait;
    }
}

NVAVResult NVTSFirmwareUpdateOperation::WaitForDFUDeviceDisconnect()
{
    NPL_DBG("download done");
    advanceState(NVTSDfuStateEnteringAppMode);
    // Completion is judged by the device reporting idle and not by its leaving the bus; its return
    // is looked for afterwards in WaitForMicInterface.
    return WaitForDFUIdle(true);
}

void NVTSFirmwareUpdateOperation::WaitForMicInterface(uint32_t locationID)
{
    const uint16_t productID = ApplicationProductID(microphone->GetDeviceID().productID);
    bool found = false;
    for (int pass = 0; pass < kMicrophonePasses && !found; ++pass) {
        // A match needs both the application-mode id and the location, so a second microphone of
        // the same model on another port is not taken for this one.
        const IOReturn err = IOKit::EnumerateDevices(kNorvaneVendorID, [&](const IOKit::Device& d) {
            found = d.productID == productID && d.locationID == locationID;
            return found;
        });
        // An enumeration error ends the wait at once and is logged below like a microphone that
        // did not return.
        if (err != kIOReturnSuccess)
            break;
        if (!found)
            Sleep(100);
    }
    if (!found)
        NPL_ERR("device is not resetting itself");
}
