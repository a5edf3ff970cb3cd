// Every one of the 676 pairs against the golden table of oracle/sample_formats_oracle.py: single
// calls with and without a filter, every count from 1 to 80 at an odd address (block path and
// tail against the per-sample values), and in-place calls.
#include "sample-formats/tests/FunnelTestSupport.h"
#include "sample-formats/types/CSampleType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// One line of the golden table: the bytes of one stored input sample and the bytes expected for it
// without and with a filter. The tests join probes into runs, so each must hold exactly one
// sample.
struct Probe {
    std::vector<uint8_t> input;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> filtered;
};

using OracleTable = std::map<std::pair<int, int>, std::vector<Probe>>;

// The environment variable wins. Without it the path is built from __FILE__, which works only if
// the path recorded at build time can be opened from the current directory.
std::filesystem::path OraclePath()
{
    const std::filesystem::path relative = "src/sample-formats/tests/oracle/sample_conversions.txt";
    if (const char* root = std::getenv("TESSARO_SOURCE_DIR"))
        return std::filesystem::path(root) / relative;
    return std::filesystem::path(__FILE__).parent_path() / "oracle" / "sample_conversions.txt";
}

const OracleTable& Oracle()
{
    // Parsed on the first call and then shared by all tests of the process. A file that cannot be
    // opened yields an empty table, which SetUp reports.
    static const OracleTable table = [] {
        OracleTable result;
        std::ifstream file(OraclePath());
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            int in = 0, out = 0;
            std::string input, plain, filtered;
            // The fields are separated by white space: input id, output id, then three hex
            // strings. A line that ends early leaves the later strings empty.
            fields >> in >> out >> input >> plain >> filtered;
            // The first line of a pair creates its entry; later ones append, so probes keep their
            // order in the file.
            result[{in, out}].push_back(Probe{FromHex(input), FromHex(plain), FromHex(filtered)});
        }
        return result;
    }();
    return table;
}

class SampleConverterOracleTest : public ::testing::Test {
protected:
    // 676 is 26 x 26, one entry per ordered pair. A fatal failure here keeps the test body from
    // running on a partial table.
    void SetUp() override { ASSERT_EQ(Oracle().size(), 676u) << "golden table missing or short: " << OraclePath(); }
};

// Joins the probes of a pair into one run, so a single call covers them together. The filter has a
// gain of 1, so its expected bytes differ from the plain ones only where the filtered path itself
// computes differently.
TEST_F(SampleConverterOracleTest, EveryPairConvertsTheProbesWithAndWithoutAFilter)
{
    for (const auto& [pair, probes] : Oracle()) {
        const auto [in, out] = pair;
        SCOPED_TRACE(testing::Message() << in << " -> " << out);
        const int inSize = CSampleType(in).GetSize();
        const int outSize = CSampleType(out).GetSize();
        std::vector<uint8_t> input, plain, filtered;
        for (const Probe& probe : probes) {
            input.insert(input.end(), probe.input.begin(), probe.input.end());
            plain.insert(plain.end(), probe.plain.begin(), probe.plain.end());
            filtered.insert(filtered.end(), probe.filtered.begin(), probe.filtered.end());
        }
        const int count = static_cast<int>(probes.size());

        FunnelPtr converter = MakeConverter(in, out);
        ASSERT_NE(converter, nullptr);
        // The 0xA5 fill makes a sample that was never written show up in the comparison.
        std::vector<uint8_t> result(size_t(count) * outSize, 0xA5);
        converter->FunnelBuffer(result.data(), input.data(), count);
        EXPECT_EQ(ToHex(result), ToHex(plain));

        // The raw pointer is kept to read the record later; the counted pointer holds the filter,
        // so the test does not delete it.
        auto* recorder = new RecordingFilter();
        CCountedPtr<CSampleFunnelFilter> filter(recorder);
        FunnelPtr filteredConverter = MakeConverter(in, out, filter);
        std::fill(result.begin(), result.end(), 0xA5);
        filteredConverter->FunnelBuffer(result.data(), input.data(), count);
        EXPECT_EQ(ToHex(result), ToHex(filtered));
        // One Apply call per sample, neither skipped nor repeated.
        EXPECT_EQ(recorder->seen.size(), size_t(count));
        EXPECT_EQ(inSize * count, static_cast<int>(input.size()));
    }
}

// One converter serves all 80 counts, so a result that depended on an earlier call would show here
// too.
TEST_F(SampleConverterOracleTest, EveryCountFrom1To80GivesThePerSampleValuesAtAnyAlignment)
{
    constexpr int kMaxCount = 80;
    for (const auto& [pair, probes] : Oracle()) {
        const auto [in, out] = pair;
        SCOPED_TRACE(testing::Message() << in << " -> " << out);
        const size_t inSize = size_t(CSampleType(in).GetSize());
        const size_t outSize = size_t(CSampleType(out).GetSize());
        // Sample i is probe (i * 5) % n, so neighbouring samples differ in every step.
        std::vector<uint8_t> input(1 + kMaxCount * inSize), expected;
        for (int i = 0; i < kMaxCount; ++i) {
            const Probe& probe = probes[size_t(i * 5) % probes.size()];
            std::copy(probe.input.begin(), probe.input.end(), input.begin() + 1 + i * inSize);
            expected.insert(expected.end(), probe.plain.begin(), probe.plain.end());
        }
        FunnelPtr converter = MakeConverter(in, out);
        // One guard byte before the samples and two after them: at count 80 the index 1 + written
        // still lies inside the vector.
        std::vector<uint8_t> result(3 + kMaxCount * outSize);
        for (int count = 1; count <= kMaxCount; ++count) {
            // Refilled for each count, because the previous call already left the right bytes for
            // count - 1 samples and would hide ones that are no longer written.
            std::fill(result.begin(), result.end(), 0xA5);
            converter->FunnelBuffer(result.data() + 1, input.data() + 1, count);
            const size_t written = size_t(count) * outSize;
            ASSERT_EQ(ToHex(result.data() + 1, written), ToHex(expected.data(), written)) << "count " << count;
            ASSERT_EQ(result[0], 0xA5);
            ASSERT_EQ(result[1 + written], 0xA5) << "count " << count;
        }

        // A wider output would not fit, since the buffer has the size of the input samples.
        if (outSize <= inSize) {
            std::vector<uint8_t> buffer(input.begin() + 1, input.end());
            converter->FunnelBuffer(buffer.data(), buffer.data(), kMaxCount);
            EXPECT_EQ(ToHex(buffer.data(), kMaxCount * outSize), ToHex(expected)) << "in place";
        }
    }
}

TEST_F(SampleConverterOracleTest, ZeroAndNegativeCountsTouchNothingAndCallNoFilter)
{
    for (int in = 1; in <= 26; ++in)
        for (int out = 1; out <= 26; ++out) {
            auto* recorder = new RecordingFilter();
            CCountedPtr<CSampleFunnelFilter> filter(recorder);
            // The first pass has an empty filter pointer, the second the recorder.
            for (const CCountedPtr<CSampleFunnelFilter>& f : {CCountedPtr<CSampleFunnelFilter>(), filter}) {
                FunnelPtr converter = MakeConverter(in, out, f, 2);
                uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
                uint8_t result[16];
                std::memset(result, 0xA5, sizeof result);
                converter->FunnelBuffer(result, source, 0);
                converter->FunnelBuffer(result, source, -2);
                // With 2 channels, -2 is a whole number of frames, while -1 and -7 are not.
                if (!(in == 6 && (out == 2 || out == 14))) {  // the quantizer throws for a partial frame
                    converter->FunnelBuffer(result, source, -1);
                    converter->FunnelBuffer(result, source, -7);
                }
                for (uint8_t b : result)
                    ASSERT_EQ(b, 0xA5) << in << " -> " << out;
            }
            EXPECT_TRUE(recorder->seen.empty());
        }
}

}  // namespace
