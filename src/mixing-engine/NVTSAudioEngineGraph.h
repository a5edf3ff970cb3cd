// One mix on one output device: an AUGraph whose centre is a multichannel mixer with nine input
// buses, whose last node is the hardware output unit bound to the mix's output device, and whose
// nine input slots each carry one input (a hardware input device, or one application's captured
// sound) through rate adaptation, conversion and the input's effect chain into one mixer bus.
//
// Threads: construction, start, stop, adding and removing inputs, the setters and destruction on
// the GUI thread (the main thread, whose run loop performs the requests of the audio threads).
// The output device's IO thread renders the graph (outputProc, outputProc_AppInput); each input
// device's IO thread runs inputProc; the capture kit's thread runs ARKAudioDataReceivedCallback.
// These callbacks never allocate, never wait for a lock and log only through NVAVDeferredLog.
#pragma once

#include "audio-buffers/NVTSAppAudioFormat.h"
#include "audio-toolbox/AUGraph.h"
#include "core-foundation/CFRunLoop.h"
#include "mixing-engine/NVTSAudioEngineGraphInput.h"
#include "mixing-engine/NVTSAudioEngineGraphInterface.h"
#include "mixing-engine/NVTSCoreAudioMixer.h"

#include <atomic>
#include <mutex>

class CARingBuffer;
class NVTSAudioEngineDelegate;
class NVTSAudioEngineGraphNode;
class NVTSPluginParameterCommunication;

class NVTSAudioEngineGraph : public NVTSAudioEngineGraphInterface {
public:
    static constexpr int kMaxGraphInputs = 9;
    // A device input's read position is anchored this many frames behind the newest captured
    // frame at the end of an output cycle (the whole cushion between input and output callbacks
    // when both run on one clock, input first).
    static constexpr Float64 kLatencyMarginFrames = 32.0;
    // After a cycle change, the output cycles a new anchor waits at most for the input to settle.
    static constexpr UInt32 kMaxAnchorWaitCycles = 64;
    // A read past the newest frame within this many input cycles of another keeps an input cycle
    // more (the input's cycles come at another phase); one alone is a late input (a gap).
    static constexpr UInt32 kLateReadWindowInputCycles = 8;
    // More input cycles than this since the last output cycle: the output stopped meanwhile (a
    // published node nobody recorded) and resumes; its read is anchored anew at once.
    static constexpr UInt32 kResumeInputCycles = 3;
    // Output cycles a resume's measure waits for one that begins after the input's (inputCycleMissing).
    static constexpr UInt32 kResumeAnchorWaitCycles = 8;
    // Drift between the input's and the output's clocks is answered by the varispeed's rate: the
    // mean error of the input clock's lead over the read position, over a window of at least
    // kCorrectionWindowSeconds and kMinWindowCycles output cycles (the callbacks' wake-up jitter
    // averages out), steers it: proportional and integral, the proportional part closing the
    // error in about kCorrectionSeconds, by at most kMaxRateCorrection, ignoring errors up to
    // kDeadbandFrames or a quarter of a capture cycle. The first window after an anchor sets the
    // lead to keep.
    static constexpr Float64 kCorrectionWindowSeconds = 0.25;
    static constexpr UInt32 kMinWindowCycles = 16;
    static constexpr Float64 kCorrectionSeconds = 1.0;
    static constexpr Float64 kMaxRateCorrection = 0.001;
    static constexpr Float64 kDeadbandFrames = 8.0;
    static constexpr Float64 kDeadbandCycleShare = 0.25;
    // The longest device cycle the graph plays; a device input's ring holds four of them.
    static constexpr UInt32 kMaxDeviceCycleFrames = 8192;
    // Way-off fetches without a good one in between that ask for a rebuild.
    static constexpr SInt32 kBufferErrorsBeforeRestart = 50;
    // The application ring holds this many output buffers, at most kMaxAppRingFrames frames. An
    // output that reports a smaller buffer (or none) counts as kMinAppRingBufferFrames: the ring
    // must hold many capture blocks, whose size the output's buffer only stands in for.
    static constexpr UInt32 kAppRingBuffers = 1000;
    static constexpr UInt32 kMinAppRingBufferFrames = 512;
    static constexpr UInt32 kMaxAppRingFrames = 960000;

    // Inputs beyond the ninth take no part. A failure to build is logged ("Cannot Init
    // NVTSAudioEngineGraph"); the object accepts every operation regardless.
    NVTSAudioEngineGraph(const std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>& inputs,
                         const std::string& outputDeviceID, const std::string& name,
                         const StreamChangedBlock& streamChangedBlock, std::weak_ptr<NVTSAudioEngineDelegate> delegate);
    ~NVTSAudioEngineGraph() override;
    NVTSAudioEngineGraph(const NVTSAudioEngineGraph&) = delete;
    NVTSAudioEngineGraph& operator=(const NVTSAudioEngineGraph&) = delete;

    // NVTSAudioEngineGraphInterface
    OSStatus start() override;
    OSStatus stop() override;
    void SetGainForInputWithIdentifier(const std::string& inputID, double gain) override;
    float GetGainForInputAtIndex(unsigned long index) const override;
    void SetOutputVolume(float volume) override;
    float GetOutputVolume() const override;
    OSStatus AddInput(std::shared_ptr<NVTSAudioGraphMixerInput> input) override;
    OSStatus RemoveInputWithID(std::string inputID) override;
    std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(const std::string& inputID,
                                                                        const std::string& filterConfigID) override;
    void UpdateFiltersForInputWithID(std::string inputID,
                                     std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters) override;
    void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                            const std::vector<uint8_t>& settings) override;
    void UpdateEnabledForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                           bool enabled) override;
    std::set<std::string> GetActiveFilterConfigIDs() override;
    void GetLevelsForInput(const std::string& inputID, double& left, double& right) const override;
    void GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left, double& right) const override;
    void GetLevelsForOutput(double& left, double& right) const override;
    std::string GetD2DescriptionString(std::string nodeName, std::string mixID, std::string label) const override;

    // A failed query counts as not running.
    bool isRunning() const;
    // Slot of the first input with the identifier, -1 when none.
    int GetIndexOfInputWithID(const std::string& inputID) const;
    // A device input (not an application's capture) whose device the delegate does not find now.
    static bool DeviceOfInputIsMissing(const NVTSAudioGraphMixerInput& input,
                                       std::weak_ptr<NVTSAudioEngineDelegate> delegate);

    // Graph building blocks (GUI thread).
    static OSStatus AddGraphNode(AUGraph graph, OSType type, OSType subType, OSType manufacturer, AUNode& outNode,
                                 AudioUnit& outUnit);
    static OSStatus AddGraphNode(AUGraph graph, OSType type, OSType subType, OSType manufacturer,
                                 const std::shared_ptr<NVTSAudioEngineGraphNode>& node);
    static OSStatus makeOutputNode(AUGraph graph, const std::shared_ptr<NVTSAudioEngineGraphNode>& node);
    static OSStatus setOutputDeviceID(const std::string& inOutputDeviceID, AudioDevice& inOutputDevice,
                                      const std::shared_ptr<NVTSAudioEngineGraphNode>& node,
                                      std::weak_ptr<NVTSAudioEngineDelegate> delegate);
    // The mix runs at its output device's rate: the mixer's buses and output and the output
    // node's input take it (two channels of float), so that a slot whose source has that rate
    // passes its audio through its converter instead of resampling it twice.
    // Returns the mix's format, with a rate of 0 when the output's could not be read.
    static AudioStreamBasicDescription setMixFormat(AudioUnit mixer, UInt32 buses,
                                                    const std::shared_ptr<NVTSAudioEngineGraphNode>& output);
    // 0 when the delegate is gone, knows no such device, or its path is not a decimal id.
    static AudioDeviceID GetAudioDeviceIDForOutputDeviceID(std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                                           const std::string& deviceID);
    static AudioDeviceID GetAudioDeviceIDForInputDeviceID(std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                                          const std::string& deviceID);

    // Slot operations (GUI thread).
    static OSStatus createInputWithDeviceID(const std::string& deviceID, NVTSAudioEngineGraphInput& input,
                                            std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                            const std::string& graphName);
    static OSStatus CreateInputUnit(AudioUnit& outUnit);
    static OSStatus enableIO(AudioUnit unit);
    static OSStatus setInputDeviceID(const std::string& deviceID, std::weak_ptr<NVTSAudioEngineDelegate> delegate,
                                     NVTSAudioEngineGraphInput* input, const std::string& graphName);
    static OSStatus setupInputCallback(NVTSAudioEngineGraphInput& input);
    static OSStatus makeGraphNodesForInput(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string graphName);
    static OSStatus connectNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph, AUNode mixerNode, SInt32 bus);

    // The input's effect chain between its converter and its mixer bus (GUI thread; defined with
    // the effect chains).
    static OSStatus BuildFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string mixID,
                                          std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> reusableNodes);
    static OSStatus connectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph, AUNode mixerNode,
                                               SInt32 bus);
    static OSStatus disconnectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph, AUNode mixerNode,
                                                  SInt32 bus);
    static OSStatus RemoveFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string mixID,
                                           std::vector<std::shared_ptr<NVTSFilterConfiguration>> keep);
    static OSStatus BuildDenoiseGraphNode(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                          std::shared_ptr<NVTSAudioEngineGraphNode> node);
    static void ApplyFilterSettingsToAudioUnit(const std::vector<uint8_t>& settings, AudioUnit unit);
    static OSStatus ApplyBypassSettingsToAudioUnit(bool bypass, AudioUnit unit);
    static std::vector<std::shared_ptr<NVTSFilterConfiguration>> CopyFilterConfigurations(
        std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations);

    // Audio-thread callbacks; the client data is the slot.
    static OSStatus inputProc(void* clientData, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                              UInt32 bus, UInt32 frames, AudioBufferList* data);
    static OSStatus outputProc(void* clientData, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                               UInt32 bus, UInt32 frames, AudioBufferList* data);
    static OSStatus outputProc_AppInput(void* clientData, AudioUnitRenderActionFlags* flags,
                                        const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                        AudioBufferList* data);
    // The start of a device input's output cycle (render thread): false when the cycle cannot
    // be timed (status 0: play silence) or the varispeed refused its rate (that status).
    static bool beginOutputCycle(NVTSAudioEngineGraphInput& input, Float64 sampleTime, OSStatus& status);
    static void ARKAudioDataReceivedCallback(AudioBufferList* buffers, UInt64 frames, Float64 sampleRate,
                                             int64_t unused, void* clientData);

    // Input device safety offset and buffer frames plus the output device's, in samples.
    static void computeThruOffset(Float64& offset, const AudioDevice& inputDevice, const AudioDevice& outputDevice);
    // The application-audio ring's format (NVTSAppAudioFormat). Any thread (a pure function).
    static void GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description, Float64 sampleRate)
    {
        NVTSAppAudioFormat::GetStreamDescriptionForAppAudioRingBuffer(description, sampleRate);
    }
    // A list of bufferCount one-channel buffers of bytesPerBuffer bytes each, and a ring of as
    // many channels with a capacity of 20 x frames, at least four of the longest device cycles.
    // The caller owns both.
    static void CreateInputBuffers(AudioBufferList** inputBuffer, CARingBuffer** ringBuffer, UInt32 bufferCount,
                                   UInt32 bytesPerBuffer, UInt32 bytesPerFrame, UInt32 frames);
    // Capacity of an input's application ring for the output's buffer size.
    static UInt32 AppRingCapacityFrames(UInt32 outputBufferFrames);

    // Requests from audio threads, performed on the main run loop: a rebuild, once per graph
    // (slot index, kMaxGraphInputs for the graph as a whole after buffer errors, or
    // kRateChangeRestart after a device's rate changed), and captured-rate changes to apply to a
    // slot's units (a bit per slot). Any thread.
    static constexpr int kRateChangeRestart = kMaxGraphInputs + 1;
    void requestRestart(int slot);
    void requestRateUpdate(int slot);
    // A nominal-rate change of the output or a device input (notice thread): the mix is rebuilt
    // at the new rate when it differs from the one the graph was built for. A buffer-size change
    // has the device inputs it concerns anchor their read position anew.
    static OSStatus deviceListenerProc(AudioObjectID device, UInt32 count, const AudioObjectPropertyAddress* addresses,
                                           void* clientData);
    void listenToDevices(bool listen);

    std::string mCurrentOutputDeviceID;
    std::string mOutputDeviceID;
    std::weak_ptr<NVTSAudioEngineDelegate> mDelegate;
    NVTSAudioEngineGraphInput mInputs[kMaxGraphInputs];
    AudioDevice mOutputDevice;
    std::shared_ptr<NVTSAudioEngineGraphNode> mOutputNode;
    AUGraph mGraph = nullptr;
    NVTSCoreAudioMixer mMainMixer;
    std::string mGraphName;
    NVTSPluginParameterCommunication* mParameterCommunication = nullptr;
    // The one-shot rebuild handler; taken out under the mutex by the main thread and by a slot's
    // stream listener (a CoreAudio notification thread).
    StreamChangedBlock mStreamChangedBlock;
    // The mix's format (the output device's rate); a slot's chain is built in it.
    AudioStreamBasicDescription mMixFormat{};
    std::vector<AudioDeviceID> mListenedDevices;  // devices whose rate the graph listens to (main thread)
    // What the device listener compares a notice with, copied from the slots by the main thread
    // whenever it (re)registers: the listener runs on a notice thread while the main thread fills
    // and clears the slots, so it never reads them. The render path never takes the mutex.
    struct ListenedInput {
        int slot = -1;
        AudioDeviceID device = 0;
        Float64 sampleRate = 0;
    };
    struct ListenedState {
        std::mutex mutex;
        AudioDeviceID output = 0;
        Float64 mixRate = 0;
        std::vector<ListenedInput> inputs;
    };
    ListenedState mListened;
    void snapshotListenedInputs();
    std::mutex mStreamChangedMutex;

private:
    OSStatus init(const std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>& inputs);
    OSStatus setupGraph(std::weak_ptr<NVTSAudioEngineDelegate> delegate);
    void cleanup();
    // The slot's application ring, made before the slot can be reached by its callbacks.
    void prepareAppRing(NVTSAudioEngineGraphInput& input);
    double getInputLevel(UInt32 bus, SInt32 channel) const;
    double getOutputLevel(SInt32 channel) const;
    static void performRequests(void* info);

    CFRunLoopSourceRef mRequestSource = nullptr;
    std::atomic<bool> mRestartRequested{false};
    std::atomic<int> mRestartSlot{-1};
    std::atomic<UInt32> mRateUpdateSlots{0};
};
