// What a usage event costs the caller's thread, beside the least it could cost (a push under a
// mutex), and what composing one full message costs the batching thread.
#include "app-services/analytics/DataTracker.h"
#include "app-services/analytics/MessageComposer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <vector>

namespace {

const nlohmann::json kAttributes = {{"num_channels_software_total", 3}, {"num_channels_software_empty", 1},
                                    {"num_channels_software_single", 1}, {"num_channels_software_multi", 1},
                                    {"num_channels_hardware_extern", 0}};

// A port nobody listens on: every message fails at once and is dropped, so the sender does not
// hold the benchmark back.
void BM_EventCustom(benchmark::State& state)
{
    analytics::DataTracker tracker("http://127.0.0.1:1", "key", "secret");
    tracker.event_session_start();
    for (auto _ : state)
        tracker.event_custom("usage_report", kAttributes);
}
BENCHMARK(BM_EventCustom);

void BM_MutexVectorPush(benchmark::State& state)
{
    std::mutex mutex;
    std::vector<nlohmann::json> events;
    for (auto _ : state) {
        nlohmann::json copy = kAttributes;
        std::lock_guard lock(mutex);
        events.push_back(std::move(copy));
        if (events.size() > 4096)
            events.clear();
    }
}
BENCHMARK(BM_MutexVectorPush);

void BM_ComposeTwentyEventMessage(benchmark::State& state)
{
    analytics::MessageComposer composer;
    const nlohmann::json data = {{"event_name", "usage_report"}, {"custom_event_type", "other"},
                                 {"custom_attributes", kAttributes}};
    for (auto _ : state) {
        nlohmann::json events = nlohmann::json::array();
        for (int i = 0; i < 20; ++i)
            events.push_back(composer.event_custom(1765000000000 + i, data));
        benchmark::DoNotOptimize(composer.compose_message(std::move(events)).dump());
    }
}
BENCHMARK(BM_ComposeTwentyEventMessage);

}  // namespace
