// The audio converter filter (filter type 6): audio pushed into its ring-buffer input is pulled
// out in the configured output format (rate, channel count, sample type), stamped with the time
// stamp of the input it came from. The first input format builds a sound-socket chain (the
// engine's audio socket, then rate and sample-type converters keeping the input's channels);
// channel changes go through an 8 x 8 channel matrix afterwards. A later input format is
// rebuilt at the next pull.
//
// Threads: Init, Deinit and the property accessors on the owner's thread; MediaFormatChanged on
// the pushing thread (inside the ring buffer's lock); RequestAudioFrame and the pulls on the
// consumer's audio thread. The chain and the formats are guarded by a recursive mutex. A pull
// with an empty input pauses 10 ms after releasing that mutex.
#pragma once

#include "av-engine/NVAVAudioChannelMatrix.h"
#include "av-engine/NVAVAudioFormatConfiguration.h"
#include "av-engine/NVAVBuffer.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVQueueDelegates.h"
#include "av-engine/NVAVUnitPullInterface.h"
#include "portable-core/objects/CCountedPtr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CSoundPullSocket;
class NVAVAudioSocket;
class NVAVSlowLog;

class NVAVAudioConverter : public NVAVFilter, public NVAVUnitPullInterface, public NVAVMediaFormatChangeDelegate {
public:
    static constexpr uint32_t kConversionChannelMix = 4;

    explicit NVAVAudioConverter(const NVAVFilterConfig& config);
    ~NVAVAudioConverter() override;

    // Resets formats and chain, creates a ring-buffer input and an output without queue, and
    // registers for the input's format changes. Must be owned by a shared pointer.
    NVAVResult Init() override;
    void Deinit() override;

    // Drops input older than time - duration.
    NVAVResult RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index) override;
    // A new buffer of the frames the duration covers in the output format.
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int index) override;
    // A new buffer of frames in the output format; ErrNoData (output untouched) when the input
    // had no audio.
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, int64_t frames,
                              int index) override;
    // The pushing thread: builds the chain for the first format, marks later ones for a rebuild.
    NVAVResult MediaFormatChanged(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> buffer) override;

    NVAVResult InitConverter(std::shared_ptr<NVAVAudioFormat> input);
    NVAVResult InitChannelMixer(std::shared_ptr<NVAVAudioFormat> input);
    NVAVResult InitSampleRateConverter(std::shared_ptr<NVAVAudioFormat> input);

    // "Audio Format Configuration" (JSON): takes effect when the chain is next built.
    void SetAudioConverterConfig(const std::string& json);
    std::string GetAudioConverterConfig() const;
    // "Audio Converter Mono Mix".
    void SetMonoMix(bool on);
    bool GetMonoMix() const { return m_monoMix.load(); }

    bool IsConverterInitialized() const { return m_converterInitialized.load(); }
    NVAVAudioFormat GetInputFormat() const;
    NVAVAudioChannelMatrix GetChannelMatrix() const;
    // The chain's source socket (tests).
    CCountedPtr<NVAVAudioSocket> GetAudioSocket() const;

    static KVCMap* GetMyObjectProperties();
    // The pause after a read that found no input; tests drive their own.
    static void (*sSleepMicroseconds)(int64_t microseconds);

private:
    NVAVResult PullLocked(NVAVAudioBufferPtr* output, int64_t frames, bool* starved);
    void RebuildIfFormatChanged();
    void ResetLocked();

    std::atomic<bool> m_converterInitialized{false};
    NVAVAudioFormat m_inputFormat;
    NVAVAudioFormatConfiguration m_outputFormat;
    std::atomic<bool> m_monoMix{false};
    NVAVAudioChannelMatrix m_channelMatrix;
    mutable std::recursive_mutex m_mutex;
    uint32_t m_conversionFlags = 0;
    // The name of the buffers pulls hand out: the friendly name when the chain was built.
    NVAVBufferName m_bufferName;
    CCountedPtr<NVAVAudioSocket> m_audioSocket;
    CCountedPtr<CSoundPullSocket> m_outputSocket;
    std::unique_ptr<NVAVSlowLog> m_requestLog;
    std::unique_ptr<NVAVSlowLog> m_pullLog;
    std::unique_ptr<NVAVSlowLog> m_timestampLog;
    // A format that arrived after the chain was built, waiting for the next pull.
    std::mutex m_pendingMutex;
    std::shared_ptr<NVAVAudioFormat> m_pendingFormat;
    std::atomic<bool> m_formatPending{false};
};
