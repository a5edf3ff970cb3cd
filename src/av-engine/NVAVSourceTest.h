// The engine's audio-and-video test source: it makes a video test generator (source type 7) and
// an audio test generator (type 6) through the manager when initialised, serves audio requests
// and pulls from the audio generator and shows the generators' settings as its own properties.
// Each test source made raises the process-wide tone by a major third (1108, 1396, 1759 Hz, ...),
// starting again at 1108 Hz before the tone would pass 20 kHz.
//
// Threads: as NVAVSource; each generator is guarded by its own recursive mutex.
#pragma once

#include "av-engine/NVAVSource.h"
#include "device-support/NVAVSourceDescriptor.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <vector>

class NVAVSourceTest : public NVAVSource {
public:
    explicit NVAVSourceTest(const NVAVSourceConfig& config);
    ~NVAVSourceTest() override;

    // The test source as two available devices ("A/V Test Generator", the second path with "(2)").
    static std::vector<NVAVSourceDescriptor> EnumDevices();
    // The tone the next test source gives its generator.
    static double GetCurrentTestSineHz();

    NVAVResult InitSource(NVAVPinType pinType) override;
    void Deinit() override;
    NVAVResult RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index) override;
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int index) override;
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, int64_t frames,
                              int index) override;
    double GetSourceFramerate() const override { return GetTestSignalFramerate(); }
    NVCSizeInteger GetSourceResolution() const override { return GetTestSignalResolution(); }
    // Passed to the generators; the test source keeps the base's flags.
    void SetAudioMute(bool on) override;
    void SetVideoMute(bool on) override;
    void SetAudioBufferSizeMsec(int64_t milliseconds) override;
    int64_t GetAudioBufferSizeMsec() const override;
    bool HasVideo() const override { return true; }
    bool HasAudio() const override { return true; }

    void SetTestSignalFrequencyHz(int64_t hz);
    int64_t GetTestSignalFrequencyHz() const;
    void SetTestSignalFramerate(double fps);
    double GetTestSignalFramerate() const;
    void SetTestSignalResolution(const NVCSizeInteger& size);
    NVCSizeInteger GetTestSignalResolution() const;

    std::shared_ptr<NVAVSource> GetAudioGenerator() const;
    std::shared_ptr<NVAVSource> GetVideoGenerator() const;

    // The source's table plus the three "Test Signal ..." properties.
    static KVCMap* GetMyObjectProperties();

private:
    NVAVResult CreateGenerator(CNplThreadMutex& mutex, std::shared_ptr<NVAVSource>& generator, NVAVSourceType type);
    void RemoveGenerator(CNplThreadMutex& mutex, std::shared_ptr<NVAVSource>& generator);

    std::shared_ptr<NVAVSource> m_videoGenerator;
    std::shared_ptr<NVAVSource> m_audioGenerator;
    mutable CNplThreadMutex m_videoGeneratorMutex;
    mutable CNplThreadMutex m_audioGeneratorMutex;
};
