/*
 * Keeps a renderer's state and makes new renderers through a replaceable, process-wide factory. A
 * renderer must pass Init before SetUnitState accepts a change, and Deinit makes it refuse again.
 */
#include "mixing-engine/NVTSAudioRendererSink.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex gFactoryMutex;
NVTSAudioRendererSink::Factory gFactory;
std::atomic<int64_t> gCreated{0};
}

NVAVResult NVTSAudioRendererSink::Init()
{
    mState = State::Initialized;
    return NVAVResult(NVAVResult::Ok);
}

void NVTSAudioRendererSink::Deinit()
{
    mState = State::Uninitialized;
}

NVAVResult NVTSAudioRendererSink::SetUnitState(State state)
{
    if (mState == State::Uninitialized)
        return NVAVResult(NVAVResult::ErrNotInitialized);
    mState = state;
    return NVAVResult(NVAVResult::Ok);
}

NVAVResult NVTSAudioRendererSink::CreateSink(std::shared_ptr<NVTSAudioRendererSink>& outSink)
{
    Factory factory;
    {
        // Copied under the lock and called outside it, so a factory that itself calls SetFactory
        // or CreateSink cannot deadlock.
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        factory = gFactory;
    }
    NVAVResult result(NVAVResult::Ok);
    if (factory)
        result = factory(outSink);
    else
        outSink = std::make_shared<NVTSAudioRendererSink>();
    // Counts whenever outSink holds a renderer, whatever result the factory gave.
    if (outSink)
        ++gCreated;
    return result;
}

void NVTSAudioRendererSink::SetFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

int64_t NVTSAudioRendererSink::GetCreatedCount()
{
    return gCreated.load();
}
