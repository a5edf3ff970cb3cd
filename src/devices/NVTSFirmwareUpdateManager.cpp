/*
 * Starts firmware updates for connected microphones and carries their outcome to the application's
 * delegate. A start looks the microphone up by its hardware id, checks the chosen image, settles
 * on a path and creates an operation, which goes into the operations list. State changes come back
 * through callbacks set before the operation starts; Finished and Failed tell the delegate first
 * and then take the operation off the list. The callbacks hold the manager weakly, so an update
 * can outlast the manager and then reports to nobody. The static lookups turn a product id into an
 * image path inside the main bundle.
 */
#include "devices/NVTSFirmwareUpdateManager.h"

#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"

#include "core-foundation/CFBundle.h"
#include "core-foundation/CFURL.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

NPL_DBG_MODULE("NVTSFirmwareUpdateManager");

std::string ToString(NVTSDfuState state)
{
    switch (state) {
    case NVTSDfuStateIdle:
        return "Idle";
    case NVTSDfuStateInitializing:
        return "Initializing";
    case NVTSDfuStateEnteringDFUMode:
        return "Entering DFU Mode";
    case NVTSDfuStateInProgress:
        return "In Progress";
    case NVTSDfuStateEnteringAppMode:
        return "Entering App Mode";
    case NVTSDfuStateFinished:
        return "Finished";
    case NVTSDfuStateFailed:
        return "Failed";
    }
    return {};
}

NVTSFirmwareUpdateManager::NVTSFirmwareUpdateManager(std::shared_ptr<NVTSUSBSettingsReader> reader,
                                                     NVTSFirmwareUpdateOperation::SleepFunction sleepFunction)
    : settingsReader(std::move(reader)), sleep(std::move(sleepFunction))
{
}

std::shared_ptr<NVTSFirmwareUpdateOperation> NVTSFirmwareUpdateManager::startFirmwareUpdateForInput(
    const std::string& inputID, const std::string& firmwarePath)
{
    // A manager built without a settings reader finds no microphone, so a start by input id is
    // turned down here.
    auto microphone = settingsReader ? settingsReader->microphoneForHardwareID(inputID) : nullptr;
    if (!microphone)
        return nullptr;
    // Validation looks the microphone up again by itself and tells the delegate about a refused
    // image, so the null return needs no further report.
    if (!validateFirmwareFileForInput(inputID, firmwarePath))
        return nullptr;
    return startFirmwareUpdateForMicrophoneInterface(microphone, inputID, firmwarePath);
}

// Reads the whole file and leaves the decision to the operation's image check. The operation
// repeats that check on the bytes it sends, so a pass here is an early answer and not the last
// gate.
bool NVTSFirmwareUpdateManager::IsFileAcceptable(const NVTSUSBMicrophone& microphone, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return true;  // the update reports a file it cannot read as a failure
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
    return !file.bad() && NVTSFirmwareUpdateOperation::IsImageAcceptable(microphone, bytes);
}

bool NVTSFirmwareUpdateManager::validateFirmwareFileForInput(const std::string& inputID, const std::string& firmwarePath)
{
    auto microphone = settingsReader ? settingsReader->microphoneForHardwareID(inputID) : nullptr;
    if (!microphone)
        return false;
    // An empty path takes the shipped image, which is checked when the update starts.
    if (firmwarePath.empty())
        return true;
    bool acceptable = true;
    // Only the size counts for this model: 65536 bytes pass and 65537 are refused, the same limit
    // the operation applies to the bytes it has read.
    if (microphone->IsCirroMini())
        acceptable = NplFile_GetFileSize(firmwarePath) < 65537;
    else
        acceptable = IsFileAcceptable(*microphone, firmwarePath);
    if (!acceptable) {
        NPL_WRN("refusing firmware file %s for input: %s", firmwarePath.c_str(), inputID.c_str());
        if (delegate)
            delegate->firmwareUpdateManagerWrongFileFormat(inputID);
    }
    return acceptable;
}

std::shared_ptr<NVTSFirmwareUpdateOperation> NVTSFirmwareUpdateManager::startFirmwareUpdateForMicrophoneInterface(
    std::shared_ptr<NVTSUSBMicrophone> microphone, const std::string& inputID, const std::string& firmwarePath)
{
    if (!microphone)
        return nullptr;
    // One update per microphone at a time.
    for (const auto& running : operations)
        if (running->GetInputID() == inputID && running->IsRunning()) {
            NPL_WRN("a firmware update for input %s is already running", inputID.c_str());
            return nullptr;
        }
    std::string path = firmwarePath;
    // The lookup's result can be dropped because path tells enough: it stays empty when the
    // product has no image name or there is no bundle folder. A named image that is absent on disk
    // still gives a path, and the operation then fails on reading it.
    if (path.empty())
        GetFirmwarePathForDevice(microphone->GetDeviceID().productID, path);
    if (path.empty())
        return nullptr;

    auto operation = std::make_shared<NVTSFirmwareUpdateOperation>(microphone, inputID, path, sleep);
    // The operation is listed and given both callbacks before it starts, since starting reports
    // Initializing at once and a state reached without a callback is not posted later.
    operations.push_back(operation);
    // A strong pointer here would close a cycle of manager, operations list and callback, which
    // would keep them all alive.
    std::weak_ptr<NVTSFirmwareUpdateManager> weak = weak_from_this();
    operation->SetStateChangeCallback([weak](const std::string& id, NVTSDfuState state) {
        if (auto manager = weak.lock())
            manager->postOperationStateChangeToDelegate(id, state);
    });
    operation->SetProgressCallback([weak](const std::string& id, NVTSDfuState state, int progress) {
        if (auto manager = weak.lock())
            if (manager->delegate)
                manager->delegate->firmwareUpdateDidChangeProgress(id, state, progress);
    });
    // A failed start also moves the operation to Failed, which reaches the delegate through the
    // state callback; the caller gets the operation either way.
    operation->StartFirmwareUpdate();
    return operation;
}

void NVTSFirmwareUpdateManager::postOperationStateChangeToDelegate(const std::string& inputID, NVTSDfuState state)
{
    NPL_INF("Entering firmware update state: \"%s\"", ToString(state).c_str());
    switch (state) {
    case NVTSDfuStateInitializing:
        if (delegate)
            delegate->firmwareUpdateManagerDidStartUpdate(inputID);
        break;
    case NVTSDfuStateFinished:
        if (delegate)
            delegate->firmwareUpdateManagerDidFinishUpdate(inputID);
        // The posted call that leads here holds its own reference to the operation, so erasing the
        // list's reference does not destroy the operation in the middle of its callback.
        removeOperationForInputID(inputID);
        break;
    case NVTSDfuStateFailed:
        if (delegate)
            delegate->firmwareUpdateManagerDidFailUpdate(inputID);
        removeOperationForInputID(inputID);
        break;
    default:
        break;
    }
}

void NVTSFirmwareUpdateManager::removeOperationForInputID(const std::string& inputID)
{
    NPL_INF("removing firmware update operation for input: %s", inputID.c_str());
    // An update of the same input started after this one ended stays.
    operations.erase(std::remove_if(operations.begin(), operations.end(),
                                    [&](const auto& o) { return o->GetInputID() == inputID && !o->IsRunning(); }),
                     operations.end());
}

bool NVTSFirmwareUpdateManager::hasRunningOperations() const
{
    return std::any_of(operations.begin(), operations.end(), [](const auto& o) { return o->IsRunning(); });
}

std::string NVTSFirmwareUpdateManager::getFirmwareExtensionForInput(const std::string& hardwareID)
{
    auto microphone = settingsReader ? settingsReader->microphoneForHardwareID(hardwareID) : nullptr;
    if (!microphone)
        return {};
    // The application-mode and DFU-mode ids of a model give the same answer, for example 110 and
    // 111, so a microphone already in DFU mode is served too.
    switch (microphone->GetDeviceID().productID) {
    case 110: case 111: case 112: case 113: case 114: case 115: case 125: case 126: case 166: case 167:
        return "dfu";
    case 152:
        return "rfw";
    default:
        return {};
    }
}

std::string NVTSFirmwareUpdateManager::GetResourceFolder()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr)
        return {};
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (url == nullptr)
        return {};
    char buffer[1028] = {};
    const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer);
    // The URL comes from a Copy function and has to be released, here before ok is tested so that
    // both outcomes do it. The bundle comes from a Get function and must not be released.
    CFRelease(url);
    if (!ok)
        return {};
    return NplFile_AddPathComponent(buffer, "Contents/Resources/");
}

NVAVResult NVTSFirmwareUpdateManager::GetFirmwarePathForDevice(NorvaneUSBProductID productID, std::string& path)
{
    NVAVResult result = NVAVResult::ErrNotFound;
    const std::string folder = GetResourceFolder();
    std::string name;
    switch (productID) {
    case 110:
    case 111:
        name = "cirro_solo_firmware.dfu";
        break;
    case 112:
    case 113:
        name = "cirro_studio_firmware.dfu";
        break;
    case 114:
    case 115:
        name = "cirro_pro_firmware.dfu";
        break;
    case 125:
    case 126:
        name = "cirro_interface_firmware.dfu";
        break;
    case 166:
    case 167:
        name = "cirro_hub_main_V4_NORVANE_firmware.dfu";
        break;
    case 152: {
        // Name order, so that the choice does not depend on the file system's listing order.
        std::vector<std::string> names;
        if (!folder.empty() && NplFile_EnumFilesInFolder(folder, names, false)) {
            std::sort(names.begin(), names.end());
            // The extension is compared with its dot, unlike the bare "rfw" that
            // getFirmwareExtensionForInput returns.
            for (const std::string& n : names)
                if (NplFile_GetExtension(n) == ".rfw") {
                    name = n;
                    break;
                }
        }
        break;
    }
    default:
        break;
    }
    if (!name.empty() && !folder.empty())
        path = NplFile_AddPathComponent(folder, name);
    // This tests whatever path holds by now. For a product without an image that is the caller's
    // own value, so an existing file passed in gives Ok.
    if (NplFile_FileExists(path))
        result = NVAVResult::Ok;
    return result;
}
