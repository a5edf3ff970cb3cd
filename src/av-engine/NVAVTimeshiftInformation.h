// The state of a time-shift recording, published as the read-only property "TimeShift State".
//
// Threads: no lock of its own; the owner serialises calls. Observers run on the setting thread.
#pragma once

#include "av-engine/NVAVObject.h"

#include <cstdint>
#include <string>

enum NVAVRecordingState : int32_t {
    NVAVRecordingStateNone = 0,
};

class NVAVTimeshiftInformation : public NVAVObject {
public:
    NVAVTimeshiftInformation();

    NVAVRecordingState GetState() const { return state; }
    int64_t GetStateAsInt() const { return state; }
    // Unless silent, the observers hear the state even when it did not change.
    void SetState(NVAVRecordingState newState, bool silent);
    // Back to the values of a new record, announced like a state change.
    void Reset();

    // "TimeShift State" (Integer, ReadOnly) and "Common Observer".
    static KVCMap* GetMyObjectProperties();

    // Set only by the constructor and Reset.
    std::string recordingPath;
    std::string recordingName;
    int64_t firstTimestamp = -1;  // -1: none yet
    int64_t lastTimestamp = -1;
    int64_t bytesWritten = 0;

private:
    NVAVRecordingState state = NVAVRecordingStateNone;
};
