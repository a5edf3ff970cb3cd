/*
 * Checks how a timeshift state object stores its state and announces it. Two recorders are
 * registered, the state is set silently and then openly, and the values they collected are
 * compared. Reset() at the end must restore the starting values and announce the state once more.
 */
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVTimeshiftInformation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class IntValueRecorder : public KVObserver {
public:
    // Each call appends one value, so the list shows how many announcements came as well as what
    // they carried.
    void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair pair, KVCProperty*) override { values.push_back(pair.intValue); }
    std::vector<int64_t> values;
};

TEST(TimeshiftInformation, StateChangesAreAnnouncedUnlessSilent)
{
    NVAVTimeshiftInformation info;
    EXPECT_EQ(info.GetFriendlyName(), "NVAVTimeshiftInformation");
    EXPECT_EQ(NVAVTimeshiftInformation::GetMyObjectProperties()->size(), 2u) << "its own two descriptors only";
    EXPECT_TRUE(info.IsReadOnlyProperty("TimeShift State"));
    EXPECT_EQ(info.firstTimestamp, -1);
    EXPECT_EQ(info.lastTimestamp, -1);
    EXPECT_EQ(info.bytesWritten, 0);

    IntValueRecorder state, common;
    info.AddObserver(KVOItem{&state, nullptr, {}}, "TimeShift State");
    info.AddObserver(KVOItem{&common, nullptr, {}}, "");
    const auto recording = static_cast<NVAVRecordingState>(2);
    info.SetState(recording, true);
    EXPECT_EQ(info.GetState(), recording);
    EXPECT_TRUE(state.values.empty()) << "silent";
    info.SetState(recording, false);
    info.SetState(recording, false);  // the same state is announced again
    EXPECT_EQ(state.values, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(common.values, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(info.GetIntProperty("TimeShift State"), 2);

    info.recordingName = "take";
    info.firstTimestamp = 5;
    info.Reset();
    EXPECT_EQ(info.GetState(), NVAVRecordingStateNone);
    EXPECT_TRUE(info.recordingName.empty());
    EXPECT_EQ(info.firstTimestamp, -1);
    // Reset() announces the cleared state too, which adds the 0.
    EXPECT_EQ(state.values, (std::vector<int64_t>{2, 2, 0}));
    // The object was given raw pointers to two locals that are destroyed before it, so both are
    // taken out first.
    info.RemoveObserver(KVOItem{&state, nullptr, {}}, "TimeShift State");
    info.RemoveObserver(KVOItem{&common, nullptr, {}}, "");
}

}  // namespace
