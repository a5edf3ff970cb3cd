// The generators the test source asks the platform source maker for: type 6 (audio) and type 7
// (video), with the settings the test source hands them. This one only holds the settings; a
// test that needs sound derives a generator that fills its pulls.
// Threads: made and set on the test's thread; hz is read on the processing thread too.
#pragma once

#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVSource.h"

#include <atomic>
#include <cstdint>

namespace testunits {

struct TestSignalGenerator : NVAVSource {
    explicit TestSignalGenerator(const NVAVSourceConfig& config)
        : NVAVSource(config.sourceType == 6 ? "Audio generator" : "Video generator", GetMyObjectProperties(), config, 1)
    {
    }
    bool HasVideo() const override { return GetSourceType() == 7; }
    bool HasAudio() const override { return GetSourceType() == 6; }
    NVAVResult InitSource(NVAVPinType pinType) override
    {
        NVAVResult result = NVAVSource::InitSource(pinType);
        StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
    void SetHz(int64_t v) { hz = v; }
    int64_t GetHz() const { return hz; }
    void SetFps(double v) { fps = v; }
    double GetFps() const { return fps; }
    void SetSize(const NVCSizeInteger& v) { size = v; }
    NVCSizeInteger GetSize() const { return size; }
    static KVCMap* GetMyObjectProperties()
    {
        using G = TestSignalGenerator;
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVSource::GetMyObjectProperties());
            table->Add(new KVCIntProperty<G>(kNVAVPropTestSignalFrequencyHz, &G::SetHz, &G::GetHz));
            table->Add(new KVCDoubleProperty<G>(kNVAVPropTestSignalFramerateFps, &G::SetFps, &G::GetFps));
            table->Add(new KVCSizeProperty<G>(kNVAVPropTestSignalVideoSize, &G::SetSize, &G::GetSize));
            return table;
        }();
        return map;
    }
    std::atomic<int64_t> hz{0};
    double fps = 30.0;
    NVCSizeInteger size{1280, 720};
};

}  // namespace testunits
