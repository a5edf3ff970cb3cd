// Parse and write throughput of the core's JSON model against nlohmann-json, on a document the
// size of the engine's settings and on a large synthetic one; Base64 against OpenSSL.

#include "portable-core/json/Base64.h"
#include "portable-core/json/TJSON.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <string>

namespace {

// About 6 KB: devices with their channels and formats, as the engine stores them.
TJSON settingsDocument()
{
    TJSON root;
    root.AddInt("version", 3);
    root.AddString("engine", "main");
    root.AddDouble("sampleRate", 48000.0);
    root.AddInt("bufferFrames", 512);
    root.AddTicks("saved", 1700000000000, 100);
    TJSON devices = TJSON::TJSONArray();
    for (int d = 0; d < 6; ++d) {
        TJSON device;
        device.AddString("uid", "device-" + std::to_string(d) + "-7F3A9C21-44B0-4E5D-9A61-0C2B8E11D0F4");
        // Odd-numbered devices carry a two-byte UTF-8 character, so both the ASCII and the
        // non-ASCII string paths are exercised.
        device.AddString("name", d % 2 ? "Caf\xC3\xA9 Interface" : "Studio Output");
        device.AddBool("enabled", d != 3);
        device.AddDouble("gain", -6.5 + d);
        TJSON channels = TJSON::TJSONArray();
        for (int c = 0; c < 8; ++c) {
            TJSON channel;
            channel.AddInt("index", c);
            channel.AddString("label", "Channel " + std::to_string(c + 1));
            channel.AddDouble("volume", 0.75 + c * 0.01);
            channel.AddBool("muted", c == 5);
            channels.Add(channel);
        }
        // Each array is filled before it is added to its parent, so the result does not depend on
        // whether Add copies or shares its argument. Keep this order when extending the document.
        device.Add("channels", channels);
        devices.Add(device);
    }
    root.Add("devices", devices);
    return root;
}

// About 4 MB of mixed content.
TJSON largeDocument()
{
    TJSON root = TJSON::TJSONArray();
    for (int i = 0; i < 20000; ++i) {
        TJSON item;
        // The largest id is 19999 * 7919 = 158,372,081, which fits a 32-bit int.
        item.AddInt("id", i * 7919);
        // The quotes and the tab must be escaped in JSON, so every title makes the writer escape
        // and the parser unescape.
        item.AddString("title", "Item number " + std::to_string(i) + " with some \"quoted\" text\tand a tab");
        item.AddDouble("value", i * 0.001 + 0.5);
        item.AddBool("flag", i % 3 == 0);
        TJSON tags = TJSON::TJSONArray();
        // Tag numbers wrap at 50: item 48 gets tag48, tag49, tag0 and tag1.
        for (int t = 0; t < 4; ++t)
            tags.AddString("tag" + std::to_string((i + t) % 50));
        item.Add("tags", tags);
        root.Add(item);
    }
    return root;
}

const std::string& settingsText()
{
    // Built on the first call and kept for the whole run. TJSON writes the text that both parsers
    // then read, so the two libraries are measured on identical bytes.
    static const std::string text = settingsDocument().ToString();
    return text;
}

const std::string& largeText()
{
    static const std::string text = largeDocument().ToString();
    return text;
}

// Zero selects the settings-sized text and any other value the large one.
const std::string& textFor(int which) { return which == 0 ? settingsText() : largeText(); }

void ParseTJSON(benchmark::State& state)
{
    // Fetching the text here, ahead of the loop, keeps its one-time construction out of the
    // measurement.
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The document is also destroyed within the pass, so the time covers parsing and releasing
        // the tree. The nlohmann benchmark has the same scope.
        TJSON document(text);
        benchmark::DoNotOptimize(document.GetNode());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseNlohmann(benchmark::State& state)
{
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void WriteTJSON(benchmark::State& state)
{
    // Parsed once before the loop, so only writing is timed.
    const TJSON document(textFor(static_cast<int>(state.range(0))));
    const bool formatted = state.range(1) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // A non-null level pointer selects formatted output and null selects compact. The variable
        // starts at zero on each pass, so nothing a call may leave in it reaches the next one.
        int level = 0;
        const std::string text = document.ToString(formatted ? &level : nullptr);
        // Throughput is counted in bytes produced, not in bytes of the source text. Formatted
        // output is longer than compact output, so compare times as well as rates between the two
        // modes.
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void WriteNlohmann(benchmark::State& state)
{
    const nlohmann::json document = nlohmann::json::parse(textFor(static_cast<int>(state.range(0))));
    const bool formatted = state.range(1) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // dump(1, '\t') indents by one tab per nesting level, while dump() without arguments
        // writes no line breaks or indentation.
        const std::string text = formatted ? document.dump(1, '\t') : document.dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// range(0): 0 settings-sized, 1 large; range(1): 0 compact, 1 formatted.
BENCHMARK(ParseTJSON)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseNlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteTJSON)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteNlohmann)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

std::string randomBytes(size_t size)
{
    std::string bytes(size, '\0');
    // The fixed seed makes every run, and both libraries, work on the same bytes. The unsigned
    // arithmetic wraps by definition, and the top byte is used because it varies best: the first
    // state is 1103527590, whose top byte is 65.
    uint32_t state = 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

void Base64Encode(benchmark::State& state)
{
    const std::string bytes = randomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64::encode(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Base64EncodeOpenSSL(benchmark::State& state)
{
    const std::string bytes = randomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Every started group of three bytes becomes four characters, and EVP_EncodeBlock adds a
        // terminating zero, hence the extra byte: 64 input bytes need 4 * 22 + 1 = 89. The buffer
        // is allocated in the timed loop, so the cost of a fresh result string is included.
        std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Base64Decode(benchmark::State& state)
{
    // Encoding happens once, outside the loop. The rate reported below counts encoded characters
    // read, not decoded bytes, and the OpenSSL decoder counts the same way.
    const std::string text = Base64::encode(randomBytes(static_cast<size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64::decode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Base64DecodeOpenSSL(benchmark::State& state)
{
    const std::string text = Base64::encode(randomBytes(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        // EVP_DecodeBlock writes three bytes for every four characters and does not subtract
        // padding. For 88 characters that is 66 bytes even when the data was only 64, so sizing
        // the buffer to the real data length would overflow it.
        std::string bytes(text.size() / 4 * 3 + 1, '\0');
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Both sizes, 64 and 1,048,576, leave a remainder of 1 when divided by 3, so each run also covers
// a final partial group with padding.
BENCHMARK(Base64Encode)->Arg(64)->Arg(1 << 20);
BENCHMARK(Base64EncodeOpenSSL)->Arg(64)->Arg(1 << 20);
BENCHMARK(Base64Decode)->Arg(64)->Arg(1 << 20);
BENCHMARK(Base64DecodeOpenSSL)->Arg(64)->Arg(1 << 20);

} // namespace
