/*
 * Fixes the spelling of the device names and ties some of them to UID bases through a lookup
 * table. The constants are initialized in order of definition, so the list and the map, which copy
 * strings defined above them, have to stay below the names they use.
 */
#pragma once
// Names and UIDs of the virtual devices, shared by the GUI program and the driver. Every
// translation unit that includes this header builds its own copy of the constants.

#include <map>
#include <string>
#include <vector>

namespace NVTSVirtualDeviceNames {

static const std::string kChannelSystem = "Tessaro System";
static const std::string kChannelMusic = "Tessaro Music";
static const std::string kChannelBrowser = "Tessaro Browser";
static const std::string kChannelVoiceChat = "Tessaro Voice Chat";
static const std::string kChannelSFX = "Tessaro SFX";
static const std::string kChannelGame = "Tessaro Game";
static const std::string kChannelAux1 = "Tessaro Aux 1";
static const std::string kChannelAux2 = "Tessaro Aux 2";
// Position and UID base run in step: entry i has the base ending in Ch(i + 1), so
// kChannelNames[2], the browser channel, maps to Ch3. The map iterates sorted by name instead,
// starting with kChannelAux1 (Ch7).
static const std::vector<std::string> kChannelNames = {kChannelSystem, kChannelMusic, kChannelBrowser,
                                                       kChannelVoiceChat, kChannelSFX, kChannelGame,
                                                       kChannelAux1, kChannelAux2};

static const std::string kVSTName = "Tessaro VST";
static const std::string kMonitorName = "Tessaro Monitor";
static const std::string kStreamName = "Tessaro Stream";
static const std::string kMicrophoneFXName = "Tessaro MicrophoneFX";
static const std::string kMicInName = "Tessaro Mic In";
static const std::string kHeadphoneName = "Tessaro Headphone";
static const std::string kAggregateOutputName = "Tessaro Aggregate Output";

static const std::string kAggregateOutputUID = "com.norvane.tessaro.aggregateoutput";
// Equals the UID base of kStreamName followed by kOutSuffix, but as a separate literal: a change
// to either part has to be repeated here.
static const std::string kStreamOutputUID = "NorvaneTessaroStreamOut";

// kVSTName, kMicInName, kHeadphoneName and kAggregateOutputName have no entry, so look names up
// with find(); at() throws for those four.
static const std::map<std::string, std::string> kUIDBaseByName = {
    {kChannelSystem, "NorvaneTessaroCh1"},   {kChannelMusic, "NorvaneTessaroCh2"},
    {kChannelBrowser, "NorvaneTessaroCh3"},  {kChannelVoiceChat, "NorvaneTessaroCh4"},
    {kChannelSFX, "NorvaneTessaroCh5"},      {kChannelGame, "NorvaneTessaroCh6"},
    {kChannelAux1, "NorvaneTessaroCh7"},     {kChannelAux2, "NorvaneTessaroCh8"},
    {kMonitorName, "NorvaneTessaroMonitor"}, {kStreamName, "NorvaneTessaroStream"},
    {kMicrophoneFXName, "NorvaneTessaroMicrophoneFX"},
};

static const std::string kOutSuffix = "Out";
static const std::string kInSuffix = "In";

static const std::string kControlSurfaceBundleID = "com.norvane.Padlume";

// The driver publishes no default virtual devices: its list is empty.
[[maybe_unused]] static std::vector<std::string> GetVirtualDefaultDeviceNames() { return {}; }

}  // namespace NVTSVirtualDeviceNames
