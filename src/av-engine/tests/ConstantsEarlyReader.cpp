// Reads the shared constants from a static initialiser of its own file: whatever the order in
// which files are initialised, the values must already be there.
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVEngineSettingsConstants.h"
#include "av-engine/NVAVUnitConstants.h"
#include "av-engine/tests/EarlyConstants.h"

EarlyConstants::EarlyConstants()
    : commonObserver(kNVAVPropCommonObserver), traceLog(kNVAVTraceLogFileName),
      pinOutput2(kNVAVPropPinOutput2ConnectedTo), settingsFile(kNVAVSettingsFileName),
      oneMinute(kNVAVDurationOneMinute.Microseconds()), twoMinutes(kNVAVDurationTwoMinutes.Microseconds()),
      floatRate(NVAVAudioFormatStereoFloat().sampleRate), floatType(NVAVAudioFormatStereoFloat().sampleType),
      int16Channels(NVAVAudioFormatStereoInt16().channels)
{
}

const EarlyConstants gEarlyConstants;
