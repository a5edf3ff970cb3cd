// The aggregate output device through which a mix also reaches a second output: a stacked
// (multi-output) CoreAudio device of the chosen device, which is its clock, and the stream
// loop-back output "NorvaneTessaroStreamOut". Every call asks CoreAudio afresh; the device
// stays in the system (visible to every application) until it is destroyed, so creating one
// first destroys a device left under the same UID by an earlier run.
//
// On this platform the aggregate has output streams only (aggregates with input streams are
// not built). A stacked aggregate feeds the virtual driver's device from its main sub-device's
// clock, without drift correction between the two while both run at one rate.
//
// Threads: the GUI thread (the graph mixer's configuration handling and shutdown). No state,
// no locks; each call is a sequence of synchronous CoreAudio property calls.
#pragma once

#include "core-audio/AudioHardware.h"
#include "core-foundation/CFArray.h"

#include <string>

class NVTSAggreateAudioDeviceManager {
public:
    // Destroys a device that has the UID, then creates the stacked aggregate of the main and
    // the second device (by UID). 0 on success, else the CoreAudio status (logged).
    static OSStatus CreateAggregateDevice(const std::string& uid, const std::string& name,
                                          const std::string& mainDeviceUID, const std::string& secondDeviceUID);
    // Destroys the first listed device with exactly that UID; 0 when there is none.
    static OSStatus DestroyAggregateDeviceWithUID(const std::string& uid);
    // Whether an output device with exactly that UID (case included) is listed.
    static bool GetHasDeviceWithUID(const std::string& uid);
};

// Every device with at least one output stream, in the system's order, as dictionaries with
// "deviceUID", "deviceName", "deviceManufacturer" (strings) and "deviceID" (a signed 32-bit
// number); null when the device list cannot be read. The caller releases it. Failures are
// reported on standard error.
CFArrayRef CreateInputDeviceArray();
// Asks the audio system's own plug-in to destroy the aggregate device with that object id.
OSStatus DestroyAggregateDevice(AudioObjectID deviceID);
