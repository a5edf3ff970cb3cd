#pragma once
// Effects that crashed or hung. Effects whose code is not the program's run in hosts of their
// own (EffectHosts.h); when one dies or stays inside a call past its limit, the program marks
// its effect here, in ordinary code, from what the host wrote before the call: "loading" for
// make, activation, state and texts, "rendering" for a render, "hang" for a call past its limit.
// A mark goes into the folder's list of bypassed effects at once: the registry refuses to make
// the effect (AudioComponentInstanceNew fails), in this run and the next ones, until the user
// enables it again. Marks that earlier versions left in the folder ("loading-", "crashed-" and
// "hung-" files of runs that are gone) are read into the list by setFolder.

#include "audio-toolbox/AudioComponent.h"

#include <functional>
#include <string>
#include <vector>

namespace AudioEffectGuard {

enum class Reason {
    Loading,    // the run died while the effect was being made or prepared ("loading")
    Rendering,  // the run died while the effect rendered ("rendering")
    Hang,       // a render did not return ("hang")
};
const char* reasonText(Reason reason);

struct BypassedEffect {
    std::string key;   // effectKey of its component
    std::string name;  // the component's "Maker: Name"
    Reason reason = Reason::Loading;
    bool told = false;  // the user was told already
};

// The folder of the marks (created with the owner's rights only), normally in the user's state
// folder; reads what earlier runs left there. Empty: no marks, nothing bypassed (the default).
// Call before effects are made.
void setFolder(const std::string& folder);
std::string folder();

// "type/subtype/manufacturer", four characters each: what names an effect's marks.
std::string effectKey(const AudioComponentDescription& description);
bool isBypassed(const AudioComponentDescription& description);
std::vector<BypassedEffect> bypassedEffects();
// Remembers that the user was told of these effects (kept in the folder).
void setTold(const std::vector<std::string>& keys);
// The user wants these effects again: their marks go; the next instance is made as usual.
void enableAgain(const std::vector<std::string>& keys);

// Called on the effect hosts' supervisor thread after an effect was marked, once for each fault;
// it must not block.
using HangHandler = std::function<void(const BypassedEffect&)>;
void setHangHandler(HangHandler handler);

}  // namespace AudioEffectGuard

namespace AudioToolboxInternal {

// Off the audio threads: the effect is marked (kept in the folder's list at once, so this run
// refuses to make it too) and the hang handler told, outside the guard's lock.
void recordEffectFault(const AudioComponentDescription& description, const std::string& name,
                       AudioEffectGuard::Reason reason);

}  // namespace AudioToolboxInternal
