#pragma once
// Where the scan of the desktop's installed LV2 and VST3 effects stands (HostedPlugIns.h): what
// a host needs before it takes a saved effect's plug-in for gone. The registry lists a plug-in
// only once its bundle is described, and a bundle is described in the background, so until a
// scan has ended an effect's plug-in may simply not be reached yet.
// Threads: any but an audio thread.

#include "audio-toolbox/AudioComponent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "audio-toolbox/AudioComponent.h"

namespace AudioInstalledPlugIns {

struct ScanState {
    // The scan of the folders as they were when it started has ended: every bundle in them was
    // described or failed. False before the first walk of the registry and while a scan runs.
    bool ended = false;
    // Of that scan, the bundles whose plug-ins may yet be any: left at the scan's deadline, of a
    // format the program has no scanner for, or not described (crashed, over their time limit,
    // not loadable) without having been described before.
    size_t unresolved = 0;
    // Changes whenever the registry's list of installed plug-ins changes (a scan that found
    // something new, one forgotten); a list handed out at the same serial is the current one.
    uint64_t serial = 0;
    // The serial of the list the calling thread's last walk of the registry for effects got.
    uint64_t walkedSerial = ~uint64_t(0);

    // What a walk at listSerial listed is every installed plug-in: one it did not list is gone.
    bool completeSince(uint64_t listSerial) const { return ended && unresolved == 0 && listSerial == serial; }
    // The same for the calling thread's last walk.
    bool complete() const { return completeSince(walkedSerial); }
};

// Where the scan stands for the calling thread.
ScanState scanState();

// The format of an installed plug-in the registry serves ("LV2", "VST3"); empty for any other.
std::string formatOf(const AudioComponentDescription& description);

// Why an effect plug-in that a bundle in the plug-in folders holds cannot be described now (its
// library gone, its description crashed or took too long): the plug-in is there, not listed,
// and its effects keep their place and settings. Empty when no bundle is known to hold it.
// Known from what the bundle listed before, and from the plug-ins its listing skips.
std::string whyNotDescribed(const AudioComponentDescription& description);

// Called on the scan's own thread each time a scan has ended and the registry's walks answer
// with its result; null: nobody. Not called when the process exits.
void setScanEndedHandler(std::function<void()> handler);

}  // namespace AudioInstalledPlugIns
