// What the channel list needs of an input channel's cell, beside the cell base (whose
// identifier is the group's). The input channel cell implements it; the list holds cells as
// widgets and reaches these operations through this interface. A cell that forwards firmware
// requests has the signal "updateFirmwareClicked(NVAVUTF8String,bool)".
// Threads: GUI thread.
#pragma once

#include <set>
#include <string>

class NVTSChannelListInputCell {
public:
    virtual ~NVTSChannelListInputCell() = default;

    // The group's identifier and those of its member inputs.
    virtual std::set<std::string> GetInputIdentifiers() const = 0;
    // Engine volume 0..1; shown without writing back.
    virtual void SetVolumeForMixerID(const std::string& mixerID, double volume) = 0;
    virtual void SetMuteForMixerID(const std::string& mixerID, bool muted) = 0;
    virtual void hardwareDidChangeForKey(const std::string& key) = 0;
    virtual void updateChannelAvailablity() = 0;
    virtual void updateEffectsButton() = 0;
};
