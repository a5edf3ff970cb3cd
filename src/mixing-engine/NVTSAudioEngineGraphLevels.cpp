// The graph's gains, output volume, level meters and diagram text, all through its mixer unit.
#include "mixing-engine/NVTSAudioEngineGraph.h"

#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSVULevel.h"
#include "portable-core/log/DebugPrint.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

// NaN stands for "no reading" because 0 is itself a valid level in decibels. It compares unequal
// even to itself, so callers have to test for it with std::isnan, not with ==.
constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

// Logs the status both as a number and as four characters, since many CoreAudio codes are packed
// ASCII: 560227702 is 0x21646576 and prints as '!dev'.
void logLevelsError(const char* where, OSStatus status)
{
    // Unsigned, so that the shifts bring in zeros for negative codes.
    const UInt32 code = static_cast<UInt32>(status);
    char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                    static_cast<char>(code), 0};
    // Bytes that can't be printed become '?', which also keeps a zero byte from ending the text
    // early. Where char is signed, bytes from 0x80 up are negative and fall under the first test;
    // where it is unsigned, the second one catches them.
    for (int i = 0; i < 4; ++i)
        if (text[i] < 0x20 || text[i] > 0x7e) text[i] = '?';
    NPL_ERR("CoreAudio error in %s: %d ('%s')", where, static_cast<int>(status), text);
}

// The level of the summed powers; no reading when every value is one.
double combinedDecibels(const std::vector<double>& levels)
{
    // Decibels can't be added directly, so each level is turned back into a power first. Two
    // inputs at -20 dB give 0.01 + 0.01 = 0.02, which is about -17 dB.
    double sum = 0;
    bool any = false;
    for (double level : levels) {
        // One NaN would turn the whole sum into NaN, so inputs without a reading are left out and
        // the others still count.
        if (std::isnan(level)) continue;
        sum += std::pow(10.0, level / 10.0);
        any = true;
    }
    if (!any) return kNoReading;
    return sum != 0 ? 10.0 * std::log10(sum) : 0.0;
}

std::string sixDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}
}  // namespace

void NVTSAudioEngineGraph::SetGainForInputWithIdentifier(const std::string& inputID, double gain)
{
    // The index finds the slot, while the mixer is addressed by the slot's bus. An unknown input
    // is ignored silently. For a slot without a bus the gain is dropped after the warning and not
    // kept for later.
    const int index = GetIndexOfInputWithID(inputID);
    if (index < 0) return;
    const SInt32 bus = mInputs[index].mBus;
    if (bus == -1) {
        NPL_WRN("input for %s not connected to input index yet", inputID.c_str());
        return;
    }
    mMainMixer.setInputVolume(static_cast<float>(gain), static_cast<UInt32>(bus));
}

float NVTSAudioEngineGraph::GetGainForInputAtIndex(unsigned long index) const
{
    // The index counts slots, not buses; the bound check has to come before mInputs is touched.
    if (index >= static_cast<unsigned long>(kMaxGraphInputs)) return 0.0f;
    const SInt32 bus = mInputs[index].mBus;
    if (bus == -1) return 0.0f;
    return mMainMixer.inputVolume(static_cast<UInt32>(bus));
}

void NVTSAudioEngineGraph::SetOutputVolume(float volume)
{
    // Logged before the change, so that the mixer still reports the old volume.
    NPL_DBG("setting output volume for mixer %s to %f (old: %f)", mGraphName.c_str(), volume,
            mMainMixer.outputVolume());
    mMainMixer.setOutputVolume(volume, 0);
}

float NVTSAudioEngineGraph::GetOutputVolume() const
{
    return mMainMixer.outputVolume();
}

// Decibels, or NaN for no reading: no graph, a graph that is not running, a refused read.
double NVTSAudioEngineGraph::getInputLevel(UInt32 bus, SInt32 channel) const
{
    if (!mGraph) return kNoReading;
    Boolean running = false;
    const OSStatus status = AUGraphIsRunning(mGraph, &running);
    // If the running state can't be read, the error is logged and the meter is read all the same;
    // just a graph known to be stopped ends here without a reading.
    if (status != noErr)
        logLevelsError("logMethodIfError", status);
    else if (!running)
        return kNoReading;
    return mMainMixer.inputPower(bus, channel);
}

double NVTSAudioEngineGraph::getOutputLevel(SInt32 channel) const
{
    if (!mGraph) return kNoReading;
    Boolean running = false;
    const OSStatus status = AUGraphIsRunning(mGraph, &running);
    if (status != noErr)
        logLevelsError("logMethodIfError", status);
    else if (!running)
        return kNoReading;
    return mMainMixer.outputPower(channel);
}

void NVTSAudioEngineGraph::GetLevelsForInput(const std::string& inputID, double& left, double& right) const
{
    // Set first, so that the early return for an unknown input or a slot without a bus leaves both
    // levels defined.
    left = 0.0;
    right = 0.0;
    const int index = GetIndexOfInputWithID(inputID);
    if (index < 0 || mInputs[index].mBus == -1) return;
    const auto bus = static_cast<UInt32>(mInputs[index].mBus);
    left = NVTSVULevelFromDecibels(getInputLevel(bus, 0));
    right = NVTSVULevelFromDecibels(getInputLevel(bus, 1));
}

void NVTSAudioEngineGraph::GetLevelsForOutput(double& left, double& right) const
{
    // Without a running graph the conversion is handed NaN, not a level in decibels.
    left = NVTSVULevelFromDecibels(getOutputLevel(0));
    right = NVTSVULevelFromDecibels(getOutputLevel(1));
}

void NVTSAudioEngineGraph::GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left,
                                                      double& right) const
{
    left = 0.0;
    right = 0.0;
    // Left and right are collected and combined separately. Both vectors grow together, so testing
    // one for emptiness covers the other.
    std::vector<double> lefts, rights;
    for (const auto& inputID : inputIDs) {
        const int index = GetIndexOfInputWithID(inputID);
        if (index < 0 || mInputs[index].mBus == -1) continue;
        const auto bus = static_cast<UInt32>(mInputs[index].mBus);
        // NaN readings are stored too. With a stopped graph the vectors are therefore not empty,
        // and combinedDecibels is what reports that there is no reading.
        lefts.push_back(getInputLevel(bus, 0));
        rights.push_back(getInputLevel(bus, 1));
    }
    if (lefts.empty()) return;
    left = NVTSVULevelFromDecibels(combinedDecibels(lefts));
    right = NVTSVULevelFromDecibels(combinedDecibels(rights));
}

std::string NVTSAudioEngineGraph::GetD2DescriptionString(std::string nodeName, std::string mixID,
                                                         std::string label) const
{
    std::string text = "NVTSAudioEngineGraph_" + nodeName;
    // An empty label leaves out the whole state section in parentheses.
    if (!label.empty()) {
        text += ": " + label + "(";
        Boolean running = false;
        // Without a graph the status counts as success and running stays false, so the text says
        // "AUGraph is not running".
        const OSStatus status = mGraph ? AUGraphIsRunning(mGraph, &running) : OSStatus(noErr);
        if (status != noErr) {
            text += "AUGraphIsRunning returned error " + std::to_string(status);
        } else if (!running) {
            text += "AUGraph is not running";
        } else {
            Float32 load = 0;
            AUGraphGetCPULoad(mGraph, &load);
            text += "AUGraph is running with load " + sixDecimals(load);
        }
        text += ")";
    }
    text += " {\n";
    const std::string outputName = "output_" + nodeName;
    // Stands in when there is no output node, because GetD2Description takes the node by reference
    // and can't be given null.
    const NVTSAudioEngineGraphNode noOutput("Output");
    for (const auto& input : mInputs) {
        if (input.mBus == -1) continue;
        text += input.GetD2Description(nodeName, mixID, input.mBus, outputName, mOutputNode ? *mOutputNode : noOutput,
                                       GetGainForInputAtIndex(static_cast<unsigned long>(input.mBus)));
    }
    text += outputName + ": " + mCurrentOutputDeviceID + "(Volume : " + sixDecimals(GetOutputVolume()) + ")\n";
    text += "}\n";
    return text;
}
