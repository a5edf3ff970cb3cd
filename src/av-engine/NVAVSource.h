// The base of the engine's source units: a unit with output pins only (video on 0 and audio on
// 1 when it has both, else audio on 0) whose audio pin is a ring buffer pulled by time, with the
// source settings as properties and up to eight child units (audio converter, delay, level meter,
// encoder, and four a derived source may use). A source that goes while initialised stops and
// unregisters its children, comparing owners by identity.
//
// Threads: construction, InitSource, Deinit, the Start* operations and the properties on the
// thread that builds the pipeline; RequestAudioFrame, PullAudioFrame, NeedsReset and
// GetAudioStatistics on the processor's audio thread (no lock of their own; children must be
// started before Running and stopped after it); MediaBufferReceived on a child's delivery thread.
#pragma once

#include "av-engine/NVAVQueueDelegates.h"
#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"
#include "av-engine/NVAVUnitPullInterface.h"

#include <memory>
#include <string>

class NVAVDevice;
struct NVAVQueueStatistics;

class NVAVSourceInterface : public NVAVUnitPullInterface {
public:
    virtual NVAVResult InitSource(NVAVPinType pinType) = 0;
    virtual NVAVSourceType GetSourceType() const = 0;
    virtual int32_t GetSourceUsageType() const = 0;
    virtual bool HasVideo() const = 0;
    virtual bool HasAudio() const = 0;
};

class NVAVSource : public NVAVUnit, public NVAVSourceInterface, public NVAVMediaBufferDelegate {
public:
    // The prefix of the device paths the engine gives its own sources.
    static constexpr const char* kSrcDevicePathToken = "NVAV\\";

    // A null table means the source class's own; an empty device path becomes the token
    // followed by the friendly name.
    NVAVSource(const std::string& friendlyName, KVCMap* properties, const NVAVSourceConfig& config, int32_t outputs);
    ~NVAVSource() override;

    // Announces a pull of duration ending at time: older queued audio is dropped. Index -1: the
    // audio pin. ErrNotInitialized / ErrInvalidState outside Running.
    NVAVResult RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index) override;
    // One buffer of the duration from the audio converter when one runs, else from the ring.
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int index) override;
    // ErrNoData: sources do not serve pulls by frame count.
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, int64_t frames,
                              int index) override;
    // The output pins of the type; the audio pin becomes a ring buffer. The state is left as it is.
    NVAVResult InitSource(NVAVPinType pinType) override;
    NVAVSourceType GetSourceType() const override { return m_sourceType; }
    int32_t GetSourceUsageType() const override { return m_usageType; }
    virtual void SetDevicePath(const std::string& path) { m_devicePath = path; }
    virtual std::string GetDevicePath() const { return m_devicePath; }
    virtual double GetSourceFramerate() const { return 0.0; }
    virtual NVCSizeInteger GetSourceResolution() const { return {}; }
    virtual void SetSupportsInterlacedFormats(bool on) { m_supportsInterlacedFormats = on; }
    virtual bool GetSupportsInterlacedFormats() const { return m_supportsInterlacedFormats; }
    virtual bool SupportsPictureSettings() const { return false; }
    virtual void SetEnableSourceCopy(bool on) { m_enableSourceCopy = on; }
    virtual bool GetEnableSourceCopy() const { return m_enableSourceCopy; }
    virtual void SetAudioMute(bool on) { m_muteAudio = on; }
    virtual bool GetAudioMute() const { return m_muteAudio; }
    virtual void SetVideoMute(bool on) { m_muteVideo = on; }
    virtual bool GetVideoMute() const { return m_muteVideo; }
    // Gain is not applied by sources: sets are ignored, reads give 0.
    virtual void SetAudioGain(double) {}
    virtual double GetAudioGain() const { return 0.0; }
    // Stores the delay, passes it to a running delay child, restarts the start time and empties
    // output pin 0's queue.
    virtual void SetAudioDelayMsec(int64_t milliseconds);
    virtual int64_t GetAudioDelayMsec() const { return m_audioDelayMsec; }
    virtual void SetAudioBufferSizeMsec(int64_t milliseconds) { m_audioBufferSizeMsec = milliseconds; }
    virtual int64_t GetAudioBufferSizeMsec() const { return m_audioBufferSizeMsec; }
    virtual void SetTimestampWatchdog(bool on) { m_timestampWatchdog = on; }
    virtual bool GetTimestampWatchdog() const { return m_timestampWatchdog; }
    virtual bool IsSupportedResolution() const { return true; }
    virtual bool GetSourceFlip();
    virtual void SetSourceFlip(bool on);
    virtual bool GetSourceMirror();
    virtual void SetSourceMirror(bool on);
    // The audio reset hook the processor calls after repeated failures; nothing in the base.
    virtual void ResetAudio() {}
    // Resets every pin's statistics and stores the start time.
    virtual void SetSourceStartTime(int64_t microseconds);
    virtual int64_t GetSourceStartTime() const { return m_startTimeUsec; }
    // Buffers of the children started with the source as receiver go to output pin 0 (the
    // forwarding child's to the video filter's input). ErrInvalidState unless Running.
    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer) override;
    std::string GetDelegateName() const override { return GetFriendlyName(); }
    // Start one audio child (filter 6, 9, 10, 7) through the manager; the converter is set to the
    // engine's processing format (48 kHz stereo float) and preserves its buffers.
    virtual NVAVResult StartAudioConverter();
    virtual NVAVResult StartAudioDelay();
    virtual NVAVResult StartAudioLevelmeter();
    virtual NVAVResult StartAudioEncoder(const std::shared_ptr<NVAVMediaBufferDelegate>& receiver);

    // Sources initialise through InitSource; this does so with the remembered pin type.
    NVAVResult Init() override;
    // Stops the children (by identity, also from the destructor), then the unit.
    void Deinit() override;

    // Initialises the device unit and lists it among the children and the manager's filters.
    NVAVResult AddAndInitDeviceUnit(const std::shared_ptr<NVAVDevice>& device);
    // Whether the audio reset countdown reached 0; re-arm reloads it.
    bool NeedsReset(bool rearm);
    // Counts one failed delivery (never below 0).
    void CountAudioFailure() { if (m_resetCountdown > 0) --m_resetCountdown; }
    // The input queue statistics of the first audio child started; ErrNoData without one.
    NVAVResult GetAudioStatistics(NVAVQueueStatistics* statistics);
    std::shared_ptr<NVAVUnit> GetAudioConverterUnit() { return m_audioConverterUnit.GetUnit(); }

    // The unit's table plus the source properties ("Device Path", "Source Mute Audio", ...).
    static KVCMap* GetMyObjectProperties();

protected:
    std::shared_ptr<NVAVUnit> Self();
    std::shared_ptr<NVAVUnitOutputPin> AudioPin(int index);
    NVAVResult StartAudioChild(ChildUnit& holder, NVAVFilterType type,
                               const std::shared_ptr<NVAVMediaBufferDelegate>& receiver);

    bool m_supportsInterlacedFormats = true;
    bool m_enableSourceCopy = false;
    bool m_muteAudio = false;
    bool m_muteVideo = false;
    int64_t m_audioDelayMsec = 0;
    int64_t m_audioBufferSizeMsec = -1;
    bool m_timestampWatchdog = true;
    bool m_sourceFlip = false;
    bool m_sourceMirror = false;
    NVAVSourceType m_sourceType;
    int32_t m_usageType;
    std::string m_devicePath;
    NVAVPinType m_pinType = PinTypePull;
    int64_t m_resetCountdown = 25;
    int64_t m_resetInterval = 25;
    int64_t m_startTimeUsec = -1;
    ChildUnit m_forwardingUnit;
    ChildUnit m_extraUnitA;
    ChildUnit m_videoFilterUnit;
    ChildUnit m_audioConverterUnit;
    ChildUnit m_audioDelayUnit;
    ChildUnit m_audioLevelmeterUnit;
    ChildUnit m_audioEncoderUnit;
    std::weak_ptr<NVAVUnit> m_statisticsUnit;
    ChildUnit m_extraUnitB;
};
