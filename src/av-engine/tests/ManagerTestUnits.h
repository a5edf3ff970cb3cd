// Small units the manager tests register through the platform factory hooks: a source of
// type 7 (usage and path from its configuration), sinks of the kinds this platform lacks (video
// renderers 3 and 4, the alternative audio renderer 6, a recorder 2) and units whose Init fails
// (filter and sink type 42).
#pragma once

#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFactory.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVPipeline.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSource.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace testunits {

constexpr int32_t kFailing = 42;
constexpr int32_t kRecorder = 2;  // the recording sink, a kind without a name

// The sink kinds the fixture's platform factory makes: those this platform lacks (the two video
// renderers, the alternative audio renderer and the recorder) and the failing kind.
inline bool MadeByTheTestFactory(NVAVSinkType type)
{
    // There is no default case, so the named kinds are decided here and values without an
    // enumerator, such as 2 and 42, drop out of the switch to the integer comparison below.
    switch (type) {
    case NVAVSinkTypeVideoRenderer:
    case NVAVSinkTypeVideoRendererAlternative:
    case NVAVSinkTypeAudioRendererAlternative: return true;
    case NVAVSinkTypeUnknown:
    case NVAVSinkTypePreview:
    case NVAVSinkTypeAudioRenderer:
    case NVAVSinkTypeCastlaneNDI:
    case NVAVSinkTypeCastlaneIPC: return false;
    }
    const int32_t unnamed = type;
    return unnamed == kRecorder || unnamed == kFailing;
}

struct Source : NVAVSource {
    // The path becomes part of the friendly name, so a source made with the path "commentary" is
    // listed as "Source commentary", the text the registry tests compare.
    explicit Source(const NVAVSourceConfig& config) : NVAVSource("Source " + config.devicePath, nullptr, config, 1) {}
    bool HasVideo() const override { return false; }
    bool HasAudio() const override { return true; }
};

// The smallest pipeline that can own units: the two hooks below do nothing and succeed, and Init
// only sets up the unit and leaves it Paused.
struct Pipeline : NVAVPipeline {
    explicit Pipeline(const std::string& name) : NVAVPipeline(1, nullptr) { SetFriendlyName(name); }
    NVAVResult InitInternal() override { return NVAVResult::Ok; }
    NVAVResult ConfigureAudioMixerRouting() override { return NVAVResult::Ok; }
    NVAVResult Init() override
    {
        NVAVResult result = InitUnit(PinTypeDirect, PinTypeDirect);
        StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
};

struct Sink : NVAVSink {
    explicit Sink(const NVAVSinkConfig& config)
        : NVAVSink("Sink " + std::to_string(config.sinkType), GetMyObjectProperties(), config, 1)
    {
    }
    NVAVResult Init() override
    {
        // The failing kind is refused before InitSink, so such a sink never has its pin set up and
        // never reaches Paused.
        if (GetSinkType() == kFailing)
            return NVAVResult::ErrInvalidState;
        NVAVResult result = InitSink(PinTypePassthrough);
        StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
    NVAVResult InputMediaBufferReceived(std::shared_ptr<NVAVUnitInputPin>, int32_t,
                                        std::shared_ptr<NVAVMediaBuffer>) override
    {
        // The buffer itself is not looked at. The count is how tests tell a delivered buffer from
        // one that was refused before it got here.
        ++received;
        return NVAVResult::Ok;
    }
    bool AcceptsVideo() const override { return true; }
    bool AcceptsAudio() const override { return true; }
    std::string GetRecordingPath() const { return "/tmp/recording.mov"; }
    static KVCMap* GetMyObjectProperties()
    {
        // The lambda runs on the first call only: it copies the base sink's table and adds the
        // recording path to the copy. All test sinks then share this one map, which is never
        // deleted and so stays valid for as long as any of them lives.
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVSink::GetMyObjectProperties());
            table->Add(new KVCStringProperty<Sink>(kNVAVPropRecordingFullPath, nullptr, &Sink::GetRecordingPath));
            return table;
        }();
        return map;
    }
    int received = 0;
};

struct FailingFilter : NVAVFilter {
    explicit FailingFilter(const NVAVFilterConfig& config) : NVAVFilter("Failing filter", nullptr, config, 0, 0) {}
    NVAVResult Init() override { return NVAVResult::ErrInvalidState; }
};

// A fresh manager with the makers registered.
class ManagerFixture : public LogCapture {
protected:
    void SetUp() override
    {
        // Log capture starts first so that it also sees what the manager logs. An instance left by
        // earlier code is then destroyed, so that each test begins with an empty registry.
        LogCapture::SetUp();
        NVAVManager::DestroyNVAVManagerInstance();
        manager = NVAVManager::GetNVAVManager();
        // Each maker returns null for a kind it does not make. Sink types 1 and 5, for example,
        // get null here and still come out of CreateSink as the engine's own classes.
        SetPlatformSourceMaker([](const NVAVSourceConfig& config) -> std::shared_ptr<NVAVSource> {
            return config.sourceType == 7 ? std::make_shared<Source>(config) : nullptr;
        });
        SetPlatformSinkMaker([](const NVAVSinkConfig& config) -> std::shared_ptr<NVAVSink> {
            return MadeByTheTestFactory(config.sinkType) ? std::make_shared<Sink>(config) : nullptr;
        });
        SetPlatformFilterMaker([](const NVAVFilterConfig& config) -> std::shared_ptr<NVAVFilter> {
            return config.filterType == kFailing ? std::make_shared<FailingFilter>(config) : nullptr;
        });
    }
    void TearDown() override
    {
        // Units are de-initialised while the manager still exists, because a sink destroyed while
        // initialised logs a warning from its destructor. The makers are set outside the manager,
        // so they are cleared separately or they would stay in force for later tests.
        for (const auto& unit : manager->GetActiveUnitList())
            unit->Deinit();
        NVAVManager::DestroyNVAVManagerInstance();
        SetPlatformSourceMaker({});
        SetPlatformSinkMaker({});
        SetPlatformFilterMaker({});
        LogCapture::TearDown();
    }
    // The source is registered but not initialised. EXPECT is used because gtest's ASSERT macros
    // need a function returning void, so after a failure the caller can receive a null pointer.
    std::shared_ptr<NVAVSource> MakeSource(const std::string& path, int32_t usage,
                                           const std::shared_ptr<NVAVUnit>& parent)
    {
        NVAVSourceConfig config;
        config.sourceType = static_cast<NVAVSourceType>(7);
        config.usageType = usage;
        config.devicePath = path;
        std::shared_ptr<NVAVSource> source;
        EXPECT_EQ(manager->CreateSource(config, source, parent, false), NVAVResult::Ok);
        return source;
    }
    // The pipeline is added to the manager without Init, which is enough for the tests of
    // ownership and look-up.
    std::shared_ptr<Pipeline> MakePipeline(const std::string& name)
    {
        auto pipeline = std::make_shared<Pipeline>(name);
        manager->AddPipeline(pipeline);
        return pipeline;
    }
    NVAVManager* manager = nullptr;
};

}  // namespace testunits
