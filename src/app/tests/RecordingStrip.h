// A strip standing in for an input channel cell in the channel list tests: it writes down each
// call the list forwards to it ("<group>: volume <mix> <percent>", "<group>: mute <mix>", ...)
// and offers the signals the list connects.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSChannelListCell.h"
#include "app/widgets/NVTSChannelListInputCell.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

using NVAVUTF8String = std::string;

class RecordingStrip : public NVTSChannelListCell, public NVTSChannelListInputCell {
    Q_OBJECT
public:
    RecordingStrip(std::shared_ptr<NVTSInputConfigurationGroup> group, std::vector<std::string>& notes)
        : NVTSChannelListCell(group->GetIdentifier()), mGroup(std::move(group)), mNotes(notes)
    {
    }
    std::set<std::string> GetInputIdentifiers() const override
    {
        std::set<std::string> ids{mGroup->GetIdentifier()};
        for (const auto& input : mGroup->GetInputs())
            ids.insert(input->GetIdentifier());
        return ids;
    }
    void SetVolumeForMixerID(const std::string& mix, double volume) override
    {
        note("volume " + mix + " " + std::to_string(int(volume * 100 + 0.5)));
    }
    void SetMuteForMixerID(const std::string& mix, bool muted) override { note((muted ? "mute " : "unmute ") + mix); }
    void hardwareDidChangeForKey(const std::string& key) override { note("hardware " + key); }
    void updateChannelAvailablity() override { note("availability"); }
    void updateEffectsButton() override { note("effects"); }

Q_SIGNALS:
    void updateFirmwareClicked(const NVAVUTF8String& inInputIdentifier, bool inUseFileDialog);
    void removeChannel();

private:
    void note(const std::string& what) { mNotes.push_back(identifier() + ": " + what); }
    std::shared_ptr<NVTSInputConfigurationGroup> mGroup;
    std::vector<std::string>& mNotes;
};
