#include "av-engine/NVAVTimeshiftInformation.h"

#include "av-engine/KVCProperty.h"
#include "av-engine/NVAVCommonConstants.h"

namespace {

const char kTimeShiftState[] = "TimeShift State";

}  // namespace

NVAVTimeshiftInformation::NVAVTimeshiftInformation()
    : NVAVObject("NVAVTimeshiftInformation", GetMyObjectProperties())
{
}

KVCMap* NVAVTimeshiftInformation::GetMyObjectProperties()
{
    // Its own two descriptors only: the object base's are not part of this table.
    static KVCMap* const map = [] {
        auto* table = new KVCMap;
        table->Add(new KVCIntProperty<NVAVTimeshiftInformation>(kTimeShiftState, nullptr,
                                                                &NVAVTimeshiftInformation::GetStateAsInt));
        table->Add(new KVOProperty(kNVAVPropCommonObserver));
        return table;
    }();
    return map;
}

void NVAVTimeshiftInformation::SetState(NVAVRecordingState newState, bool silent)
{
    state = newState;
    if (!silent)
        SetIntProperty(kTimeShiftState, state, true);
}

void NVAVTimeshiftInformation::Reset()
{
    recordingPath.clear();
    recordingName.clear();
    firstTimestamp = -1;
    lastTimestamp = -1;
    bytesWritten = 0;
    state = NVAVRecordingStateNone;
    SetIntProperty(kTimeShiftState, 0, true);
}
