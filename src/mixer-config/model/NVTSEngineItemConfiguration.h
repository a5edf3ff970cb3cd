// The abstract configuration item: a configured device, application or group of inputs,
// known by a text identifier.
// Threads: GUI thread only; no locks. Items are always owned through std::shared_ptr.
#pragma once

#include "mixer-config/model/NVTSDeviceType.h"
#include "mixer-config/model/NVTSEngineItemType.h"

#include <memory>
#include <string>
#include <vector>

class NVTSEngineItemConfiguration : public std::enable_shared_from_this<NVTSEngineItemConfiguration> {
public:
    NVTSEngineItemConfiguration(const std::string& identifier, const std::string& name, NVTSEngineItemType itemType);
    // Copies every member; the copy's weak self-reference starts empty.
    NVTSEngineItemConfiguration(const NVTSEngineItemConfiguration& other);
    NVTSEngineItemConfiguration& operator=(const NVTSEngineItemConfiguration&) = delete;
    virtual ~NVTSEngineItemConfiguration() = default;

    virtual std::string GetIdentifier() const { return mIdentifier; }
    virtual void SetIdentifier(const std::string& identifier) { mIdentifier = identifier; }
    virtual std::string GetName() const { return mName; }
    virtual void SetName(const std::string& name) { mName = name; }
    virtual void SetItemType(NVTSEngineItemType itemType) { mItemType = itemType; }
    // The device's name without the product name for virtual devices and groups.
    virtual std::string GetNameByRemovingDuplicateTessaroString() const;
    virtual std::string DefaultImageName(bool withExtension) const = 0;
    virtual bool GetIsAvailable() const { return mIsAvailable; }
    virtual void SetIsAvailable(bool available) { mIsAvailable = available; }
    virtual NVTSDeviceType GetDeviceType() const { return NVTSDeviceType(mIdentifier, mName); }
    // Only the Cirro Interface keeps its settings in the device itself.
    virtual bool SupportsPersistentDeviceSettings() const { return GetDeviceType().GetIsCirroInterface(); }
    virtual NVTSEngineItemType GetItemType() const { return mItemType; }
    virtual NVTSEngineItemType GetNodeType() const { return mItemType; }
    virtual bool GetIsSystemDefaultDevice() const { return mIsSystemDefaultDevice; }
    virtual void SetIsImmutableDevice(bool immutable) { mIsImmutableDevice = immutable; }
    virtual void SetIsSystemDefaultDevice(bool isDefault) { mIsSystemDefaultDevice = isDefault; }
    virtual void SetDevicePath(const std::string& path) { mDevicePath = path; }
    virtual std::string GetDevicePath() const { return mDevicePath; }

    std::vector<std::string> GetVirtualDeviceIdentifiers() const { return {}; }

    bool mIsAvailable = true;
    bool mIsImmutableDevice = false;
    bool mIsSystemDefaultDevice = false;
    std::string mDevicePath;
    std::string mName;
    std::string mIdentifier;
    NVTSEngineItemType mItemType;
};
