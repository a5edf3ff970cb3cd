// The WAV and AIFF-C sockets over file sockets, judged by sox and Python's wave module.
#include "sockets/core/SocketResults.h"
#include "sockets/files/CDataFILESocket.h"
#include "sockets/soundfile/CAIFFSoundOutputSocket.h"
#include "sockets/soundfile/CWAVSoundInputSocket.h"
#include "sockets/soundfile/CWAVSoundOutputSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class SoundFileSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/soundfiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    static Bytes ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteFile(const std::string& path, const Bytes& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // Runs a shell command built only from our own temporary paths; its exit status.
    static int Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

    std::string dir;
};

CCountedPtr<CDataFILESocket> Open(const std::string& path, const char* mode)
{
    return CDataFILESocket::Make(path.c_str(), mode, 1, true);
}

Int64 WriteFrames(CDataPushSocket& socket, const void* data, Int64 count, Int64 position = kInt64Unknown)
{
    CSidebandList bands;
    const CSocketWriteRequest w(CFramePointer(socket.GetDataTraits(), const_cast<void*>(data)), count, &bands, 0,
                                position);
    socket.Write(w);
    return w.done;
}

// Gives the frame count and the result code together, since a short read is an expected outcome
// here. Without a position, the read goes on from the socket's cursor.
std::pair<Int64, int32_t> ReadFrames(CDataPullSocket& socket, void* out, Int64 count, Int64 position = kInt64Unknown)
{
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(socket.GetDataTraits(), out), count, &bands, 0, position);
    socket.Read(r);
    return {r.done, r.result};
}

// count frames of deterministic noise in bytes.
Bytes Noise(size_t bytes, uint32_t seed)
{
    Bytes out(bytes);
    for (auto& b : out) {
        // Unsigned arithmetic wraps, which this generator relies on, and the top byte is taken
        // because the low bits of such a sequence repeat after short periods. The same seed gives
        // the same bytes.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

uint32_t Le32(const Bytes& b, size_t at)
{
    // The caller must make sure that four bytes exist at this offset. The top byte is widened
    // first because a promoted int has no room for 0x80 and above shifted by 24.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(SoundFileSocketTest, WavFilesAreReadByOutsideReadersWithIdenticalSamples)
{
    for (const int type : {2, 3, 5, 14}) {
        SCOPED_TRACE(type);
        const int bytesPerSample = type == 3 ? 3 : type == 5 ? 4 : 2;
        const std::string wav = Path("out" + std::to_string(type) + ".wav");
        const Bytes samples = Noise(1000 * 2 * bytesPerSample, type);
        {
            // The inner scope matters: the header is not rewritten on each write here, so the
            // socket must be destroyed before the file is read back.
            CCountedPtr<CWAVSoundOutputSocket> socket(
                new CWAVSoundOutputSocket(Open(wav, "wb+"), CSoundTraits(CSampleType(type), 2, 44100), false));
            EXPECT_EQ(socket->GetSampleType().GetId(), type == 14 ? 2 : type);
            EXPECT_EQ(WriteFrames(*socket, samples.data(), 1000), 1000);
        }
        const Bytes file = ReadFile(wav);
        // For type 3 this is 44 + 6000 = 6044 bytes, with 6000 at offset 40 and 6036 at offset 4.
        ASSERT_EQ(file.size(), 44 + samples.size());
        EXPECT_EQ(Le32(file, 40), samples.size());
        EXPECT_EQ(Le32(file, 4), samples.size() + 36);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + 44));

        ASSERT_EQ(Run("sox " + wav + " -t raw " + wav + ".sox.raw"), 0);
        EXPECT_EQ(ReadFile(wav + ".sox.raw"), samples);
        ASSERT_EQ(Run("/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                      "assert (w.getnchannels(), w.getframerate(), w.getnframes()) == (2, 44100, 1000); "
                      "open(sys.argv[2], 'wb').write(w.readframes(2000))\" " +
                      wav + " " + wav + ".py.raw"),
                  0);
        EXPECT_EQ(ReadFile(wav + ".py.raw"), samples);

        // Our own reader gives the same samples back.
        CCountedPtr<CWAVSoundInputSocket> in(new CWAVSoundInputSocket(Open(wav, "rb")));
        EXPECT_EQ(in->GetFrameCount(), 1000);
        Bytes back(samples.size());
        EXPECT_EQ(ReadFrames(*in, back.data(), 1000).first, 1000);
        EXPECT_EQ(back, samples);
    }
}

TEST_F(SoundFileSocketTest, SoxMadeWavReadsBackSampleForSample)
{
    const std::string wav = Path("sox.wav");
    ASSERT_EQ(Run("sox -n -b 16 -c 2 -r 22050 " + wav + " synth 0.1 sine 440 sine 660"), 0);
    ASSERT_EQ(Run("sox " + wav + " -t raw " + wav + ".raw"), 0);
    const Bytes expected = ReadFile(wav + ".raw");
    CCountedPtr<CWAVSoundInputSocket> in(new CWAVSoundInputSocket(Open(wav, "rb")));
    EXPECT_EQ(in->GetSampleRate(), 22050);
    EXPECT_EQ(in->GetChannels(), 2);
    EXPECT_EQ(in->GetSampleType().GetId(), 2);
    ASSERT_EQ(in->GetFrameCount(), 2205);
    Bytes got(expected.size());
    // Reads in pieces continue where the previous one ended.
    EXPECT_EQ(ReadFrames(*in, got.data(), 1000).first, 1000);
    // The first 1000 frames fill 4000 bytes; of the 2000 asked for next, only 2205 - 1000 = 1205
    // are left.
    EXPECT_EQ(ReadFrames(*in, got.data() + 4000, 2000).first, 1205);
    EXPECT_EQ(got, expected);
    // A positioned read moves the cursor.
    uint8_t frame[8];
    // Frame 7 starts at byte 7 * 4 = 28, and the read after it, which gives no position, must
    // deliver frame 8 at byte 32.
    EXPECT_EQ(ReadFrames(*in, frame, 1, 7).first, 1);
    EXPECT_EQ(std::memcmp(frame, expected.data() + 28, 4), 0);
    EXPECT_EQ(ReadFrames(*in, frame, 1).first, 1);
    EXPECT_EQ(std::memcmp(frame, expected.data() + 32, 4), 0);
}

// A canonical 16-bit stereo 44.1 kHz header for dataSize bytes, followed by payload bytes.
Bytes Header(uint32_t dataSize, size_t payload)
{
    // The fields agree with each other, which the reader insists on: 0xAC44 is 44100 Hz, the block
    // align is 2 channels * 2 bytes = 4, and the byte rate 0x2B110 is 44100 * 4 = 176400. The two
    // sizes are filled in below.
    Bytes h = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
               0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    auto put32 = [&h](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = uint8_t(v >> (8 * i));
    };
    put32(4, dataSize + 36);
    put32(40, dataSize);
    h.resize(44 + payload, 0);
    return h;
}

TEST_F(SoundFileSocketTest, MalformedHeadersAreRefusedAndSizesClampedToTheStream)
{
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        Int64 frames;  // -1: refused with -2053
    };
    auto put16 = [](Bytes& h, size_t at, uint32_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    // Each edit starts from 400 bytes of data, 100 frames. Where one field feeds others, as with
    // 65 channels, rate 0 and 12 bits, the edit also updates block align or byte rate, so that the
    // refusal comes from the field under test and not from a mismatch. For the size beyond the
    // stream, setting byte 41 to 0x40 turns 400 (0x190) into 0x4090 = 16528, which is cut back to
    // the 400 bytes present.
    const std::vector<Case> cases = {
        {"canonical", [](Bytes&) {}, 100},
        {"byte rate off by one", [](Bytes& h) { h[28] += 1; }, -1},
        {"block align off", [&](Bytes& h) { put16(h, 32, 2); }, -1},
        {"data size 0 counts the stream", [](Bytes& h) { std::fill(h.begin() + 40, h.begin() + 44, 0); h[4] = 36; h[5] = 0; }, 100},
        {"data size beyond the stream", [](Bytes& h) { h[41] = 0x40; h[5] = 0x41; }, 100},
        {"data size 0xFFFFFFFF with a wrapped RIFF size", [](Bytes& h) { std::fill(h.begin() + 40, h.begin() + 44, 0xFF); std::fill(h.begin() + 4, h.begin() + 8, 0x23); }, -1},
        {"RIFF size below data + 36", [](Bytes& h) { h[4] -= 1; }, -1},
        {"0 channels", [&](Bytes& h) { put16(h, 22, 0); put16(h, 32, 0); }, -1},
        {"65 channels", [&](Bytes& h) { put16(h, 22, 65); put16(h, 32, 130); h[28] = 0; h[29] = 0; h[30] = 0; h[31] = 0; uint32_t br = 65 * 2 * 44100; for (int i = 0; i < 4; ++i) h[28 + i] = uint8_t(br >> (8 * i)); }, -1},
        {"rate 0", [](Bytes& h) { std::fill(h.begin() + 24, h.begin() + 32, 0); }, -1},
        {"12 bits", [&](Bytes& h) { put16(h, 34, 12); put16(h, 32, 3); uint32_t br = 3 * 44100; for (int i = 0; i < 4; ++i) h[28 + i] = uint8_t(br >> (8 * i)); }, -1},
        {"float format tag", [](Bytes& h) { h[20] = 3; }, -1},
        {"not RIFF", [](Bytes& h) { h[0] = 'X'; }, -1},
        {"extra chunk before data", [](Bytes& h) { std::memcpy(h.data() + 36, "LIST", 4); }, -1},
        {"header cut short", [](Bytes& h) { h.resize(30); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = Header(400, 400);
        c.edit(file);
        const std::string path = Path("case.wav");
        WriteFile(path, file);
        if (c.frames < 0) {
            try {
                CCountedPtr<CWAVSoundInputSocket> in(new CWAVSoundInputSocket(Open(path, "rb")));
                ADD_FAILURE() << "accepted";
            } catch (int32_t code) {
                EXPECT_EQ(code, -2053);
            }
        } else {
            CCountedPtr<CWAVSoundInputSocket> in(new CWAVSoundInputSocket(Open(path, "rb")));
            EXPECT_EQ(in->GetFrameCount(), c.frames);
        }
    }
}

TEST_F(SoundFileSocketTest, EightBitReadsUnsignedAndShortStreamsCountWholeFrames)
{
    // Turning the header into 8-bit mono means changing channels, block align, bits and byte rate
    // together, since the reader refuses fields that disagree.
    Bytes eight = Header(4, 4);
    eight[22] = 1;                                     // mono
    eight[32] = 1;                                     // block align
    eight[34] = 8;                                     // bits
    for (int i = 0; i < 4; ++i)
        eight[28 + i] = uint8_t(44100u >> (8 * i));    // byte rate
    std::fill(eight.begin() + 44, eight.end(), 128);
    WriteFile(Path("eight.wav"), eight);
    CCountedPtr<CWAVSoundInputSocket> in(new CWAVSoundInputSocket(Open(Path("eight.wav"), "rb")));
    EXPECT_EQ(in->GetSampleType().GetId(), 8);
    uint8_t silence[4] = {};
    EXPECT_EQ(ReadFrames(*in, silence, 4).first, 4);
    EXPECT_EQ(silence[3], 128);

    // 10 bytes of 16-bit stereo: 2 whole frames, the position advances by 2, end of stream.
    WriteFile(Path("short.wav"), Header(0, 10));
    // Data size 0 makes the reader count the stream: 10 bytes / 4 gives 2 frames, and the 2 bytes
    // left over are not counted.
    CCountedPtr<CWAVSoundInputSocket> shortIn(new CWAVSoundInputSocket(Open(Path("short.wav"), "rb")));
    uint8_t out[16];
    EXPECT_EQ(ReadFrames(*shortIn, out, 4), std::make_pair(Int64{2}, kSocketEndOfStream));
    EXPECT_EQ(shortIn->GetPosition(), 2);
}

std::string FixturePath(const std::string& name)
{
    const std::filesystem::path relative = std::filesystem::path("src/sockets/tests/fixtures") / name;
    // The environment variable names the root of the source tree and wins if set. The fallback
    // uses __FILE__, which works only if the path given to the compiler still resolves from the
    // test's working directory.
    if (const char* root = std::getenv("TESSARO_SOURCE_DIR"))
        return (std::filesystem::path(root) / relative).string();
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

TEST_F(SoundFileSocketTest, ReadsEndWithTheDataChunk)
{
    // Four 16-bit stereo frames, then a LIST chunk of 28 bytes.
    const std::string fixture = FixturePath("list-after-data.wav");
    CCountedPtr<CWAVSoundInputSocket> in(new CWAVSoundInputSocket(Open(fixture, "rb")));
    EXPECT_EQ(in->GetFrameCount(), 4);
    int16_t out[20] = {};
    std::fill(std::begin(out), std::end(out), int16_t(0x5555));
    // Ten frames are asked for and the file holds enough bytes for them, so only the data size of
    // 16 stops the read after four. The 0x5555 filling shows where writing ended.
    EXPECT_EQ(ReadFrames(*in, out, 10), std::make_pair(Int64{4}, kSocketEndOfStream));
    EXPECT_EQ(std::vector<int16_t>(out, out + 8), (std::vector<int16_t>{1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000}));
    EXPECT_EQ(out[8], 0x5555) << "nothing of the LIST chunk is delivered";
    EXPECT_EQ(in->GetPosition(), 4);
    EXPECT_EQ(ReadFrames(*in, out, 2), std::make_pair(Int64{0}, kSocketEndOfStream));
    EXPECT_EQ(ReadFrames(*in, out, 3, 3), std::make_pair(Int64{1}, kSocketEndOfStream));
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(ReadFrames(*in, out, 1, -1).second, kSocketParameterError) << "before the data lies the header";

    // sox, reading the same file, gives the same frames.
    ASSERT_EQ(Run("sox " + fixture + " -t raw " + Path("list.raw")), 0);
    const Bytes sox = ReadFile(Path("list.raw"));
    ASSERT_EQ(sox.size(), 16u);
    int16_t again[8];
    EXPECT_EQ(ReadFrames(*in, again, 4, 0).first, 4);
    EXPECT_EQ(std::memcmp(sox.data(), again, 16), 0);

    // A data size below one frame (4 bytes) is 0 frames, whatever bytes follow the header; a size
    // of 0 is a stream still being written and counts the bytes.
    for (const uint32_t dataSize : {1u, 2u, 3u, 0u}) {
        SCOPED_TRACE(dataSize);
        WriteFile(Path("tiny.wav"), Header(dataSize, 40));
        CCountedPtr<CWAVSoundInputSocket> tiny(new CWAVSoundInputSocket(Open(Path("tiny.wav"), "rb")));
        // The header is followed by 40 bytes, or 10 frames of 4 bytes. Sizes 1 to 3 round down to
        // 0 frames, and only an exact 0 falls back to counting the stream.
        const Int64 expected = dataSize == 0 ? 10 : 0;
        EXPECT_EQ(tiny->GetFrameCount(), expected);
        EXPECT_EQ(ReadFrames(*tiny, out, 5).first, std::min<Int64>(expected, 5));
    }
}

// Random headers (mostly self-consistent, some with one field scrambled) and every cut of a few
// files: the reader either refuses with an int code or reads exactly its frame count, never a
// byte past the data chunk or the stream, and never writes past the frames it reports.
TEST_F(SoundFileSocketTest, RandomAndTruncatedFilesNeverReadPastTheData)
{
    // The fixed seed repeats the same files on each run with one standard library; the
    // distribution's mapping may differ between libraries.
    std::mt19937 random(20240611u);
    auto pick = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    const std::string path = Path("fuzz.wav");
    int accepted = 0;
    // An ASSERT in this lambda leaves only the lambda, so the loops that call it go on to the next
    // file.
    auto check = [&](const Bytes& file) {
        WriteFile(path, file);
        CCountedPtr<CWAVSoundInputSocket> in;
        try {
            in = CCountedPtr<CWAVSoundInputSocket>(new CWAVSoundInputSocket(Open(path, "rb")));
        } catch (int32_t) {
            return;
        }
        ++accepted;
        ASSERT_GE(file.size(), 44u);
        const Int64 frameSize = in->GetFrameSize();
        const Int64 dataSize = Le32(file, 40);
        const Int64 streamFrames = Int64(file.size() - 44) / frameSize;
        // The data size and the stream each bound the count: a size of 10 with 6 bytes present and
        // 4-byte frames gives min(2, 1) = 1.
        const Int64 expected = dataSize == 0 ? streamFrames : std::min(dataSize / frameSize, streamFrames);
        ASSERT_EQ(in->GetFrameCount(), expected);
        // Eight spare frames leave room for a full 3-frame read that starts at the very end. Up to
        // frameSize - 1 bytes of a cut frame may land after the counted ones, so the last check
        // starts past them: with 2 frames of 4 bytes counted, from byte 11 on.
        Bytes out(size_t((expected + 8) * frameSize), 0xA5);
        Int64 total = 0;
        // The longest payload, 120 bytes of 1-byte frames, takes 40 full reads and one more that
        // finds the end, so 100 steps are enough and a reader that never ends is still stopped.
        for (int step = 0; step < 100; ++step) {
            const auto [done, result] = ReadFrames(*in, out.data() + total * frameSize, 3);
            ASSERT_GE(done, 0);
            total += done;
            ASSERT_LE(total, expected);
            if (done < 3) {
                EXPECT_EQ(result, kSocketEndOfStream);
                break;
            }
        }
        ASSERT_EQ(total, expected);
        ASSERT_TRUE(std::equal(file.begin() + 44, file.begin() + 44 + total * frameSize, out.begin()));
        // A stream that ends inside a frame leaves that partial frame's bytes in the buffer,
        // uncounted; nothing lies beyond it.
        ASSERT_TRUE(std::all_of(out.begin() + (total + 1) * frameSize - 1, out.end(), [](uint8_t b) { return b == 0xA5; }));
    };

    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const uint32_t channels = pick(1, 6);
        const uint32_t bits = std::array<uint32_t, 5>{8, 16, 24, 32, 12}[pick(0, 4)];
        const uint32_t rate = pick(1, 192000);
        const uint32_t align = bits * channels / 8;
        const size_t payload = pick(0, 120);
        // One round in four draws a size of at most one frame, to hit 0 and the sizes below a
        // frame often. The others may claim up to 40 bytes more than follow, to exercise the
        // clamp.
        const uint32_t dataSize = pick(0, 3) == 0 ? pick(0, align) : pick(0, uint32_t(payload) + 40);
        Bytes file = Header(dataSize, payload);
        auto put = [&file](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                file[at + i] = uint8_t(v >> (8 * i));
        };
        // The dependent fields are computed from the drawn ones. The byte rate's product is at
        // most 32 * 6 * 192000 = 36864000, so it fits in 32 bits even before the division by 8.
        put(22, channels, 2);
        put(24, rate, 4);
        put(28, bits * channels * rate / 8, 4);
        put(32, align, 2);
        put(34, bits, 2);
        for (size_t i = 44; i < file.size(); ++i)
            file[i] = uint8_t(pick(0, 255));
        // The scrambled byte can be any of the 44 header bytes, data size included, which is why
        // check works out the expected count from the file itself.
        if (pick(0, 4) == 0) {
            const size_t at = pick(0, 43);
            file[at] = uint8_t(pick(0, 255));
        }
        if (pick(0, 3) == 0)
            file.resize(pick(0, uint32_t(file.size())));
        check(file);
    }
    // Without this floor the test would pass even if nearly every file were refused.
    EXPECT_GT(accepted, 100) << "the generator must mostly make readable files";

    const Bytes fixture = ReadFile(FixturePath("list-after-data.wav"));
    ASSERT_EQ(fixture.size(), 88u);
    // The bound is inclusive, so both the empty file and the whole one are tried. Cuts below 44
    // must be refused; a cut at 50 leaves 6 bytes of data, one whole frame.
    for (size_t cut = 0; cut <= fixture.size(); ++cut) {
        SCOPED_TRACE(cut);
        check(Bytes(fixture.begin(), fixture.begin() + cut));
    }
}

TEST_F(SoundFileSocketTest, HeaderCountsTheHighestPositionWritten)
{
    const std::string wav = Path("every.wav");
    const Bytes samples = Noise(400, 1);
    CCountedPtr<CWAVSoundOutputSocket> socket(
        new CWAVSoundOutputSocket(Open(wav, "wb+"), CSoundTraits(CSampleType(2), 2, 48000), true));
    WriteFrames(*socket, samples.data(), 100, 0);
    EXPECT_EQ(Le32(ReadFile(wav), 40), 400u) << "the header is rewritten after every write";
    // Frames 50 to 79 lie inside the 100 already written, so the highest position and the data
    // size of 400 must not change.
    WriteFrames(*socket, samples.data(), 30, 50);
    EXPECT_EQ(socket->GetHighestPosition(), 100);
    EXPECT_EQ(Le32(ReadFile(wav), 40), 400u);

    CCountedPtr<CWAVSoundOutputSocket> lazy(
        new CWAVSoundOutputSocket(CDataFILESocket::Make(Path("lazy.wav").c_str(), "wb+", 1, true), CSoundTraits(CSampleType(2), 2, 48000), false));
    WriteFrames(*lazy, samples.data(), 100);
    // Data goes to offset 44 from the start, so the file has 44 + 400 bytes even while its size
    // field still reads 0.
    EXPECT_EQ(ReadFile(Path("lazy.wav")).size(), 444u);
    EXPECT_EQ(Le32(ReadFile(Path("lazy.wav")), 40), 0u) << "no header before the first flush";
    lazy->Flush(false);
    EXPECT_EQ(Le32(ReadFile(Path("lazy.wav")), 40), 400u);

    EXPECT_THROW(CWAVSoundOutputSocket(Open(Path("x.wav"), "wb+"), CSoundTraits(CSampleType(6), 2, 48000), false),
                 int32_t);
}

TEST_F(SoundFileSocketTest, AiffcFilesCarryTheirCodesAndAreReadBySox)
{
    struct Case {
        int type;
        const char* code;
        uint8_t littleEndian;
        int bits;
    };
    // Types of the same width differ in code or in byte order: 2 and 14 are the 16-bit pair, while
    // 3 and 15 share "in24" and are told apart by the byte-order flag at offset 73. Codes are four
    // characters, so the blank in "raw " counts.
    const Case cases[] = {{2, "sowt", 1, 16}, {14, "twos", 0, 16}, {1, "NONE", 0, 8},  {3, "in24", 1, 24},
                          {5, "in32", 1, 32}, {6, "fl32", 1, 32},  {7, "fl64", 1, 64}, {8, "raw ", 0, 8},
                          {15, "in24", 0, 24}, {19, "fl64", 0, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string aifc = Path("out" + std::to_string(c.type) + ".aifc");
        const int bytes = c.bits / 8;
        const Bytes samples = Noise(size_t(500) * 2 * bytes, c.type);
        {
            CCountedPtr<CAIFFSoundOutputSocket> socket(
                new CAIFFSoundOutputSocket(Open(aifc, "wb+"), CSoundTraits(CSampleType(c.type), 2, 44100), false));
            // Read while the socket is still open: construction alone must put the 98-byte header
            // in the file.
            EXPECT_EQ(ReadFile(aifc).size(), 98u) << "a header for 0 frames at once";
            EXPECT_EQ(WriteFrames(*socket, samples.data(), 500), 500);
        }
        const Bytes file = ReadFile(aifc);
        ASSERT_EQ(file.size(), 98 + samples.size());
        EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), c.code);
        EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 64), c.code);
        EXPECT_EQ(file[73], c.littleEndian);
        // The rate is an 80-bit extended float: 0x400E is the exponent 15 plus the bias 16383, and
        // 44100 = 0xAC44 already has its top bit at 2^15, so it fills the front of the mantissa
        // unshifted.
        EXPECT_EQ((Bytes{file.begin() + 28, file.begin() + 38}),
                  (Bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + 98));
        // Asking sox for the file's own byte order (-L or -B) lets its output be compared with the
        // samples unswapped.
        if (c.type == 2 || c.type == 14) {
            // sox decodes both byte orders to the same sample values.
            ASSERT_EQ(Run("sox " + aifc + " -t raw -e signed -b 16 " + std::string(c.type == 2 ? "-L " : "-B ") +
                          aifc + ".raw"),
                      0);
            EXPECT_EQ(ReadFile(aifc + ".raw"), samples);
        }
    }
    // soxi reads the header of a sowt file: channels, rate and length.
    EXPECT_EQ(Run("test \"$(soxi -c " + Path("out2.aifc") + ")\" = 2 && test \"$(soxi -r " + Path("out2.aifc") +
                  ")\" = 44100 && test \"$(soxi -s " + Path("out2.aifc") + ")\" = 500"),
              0);

    uint8_t ext[10];
    CAIFFSoundOutputSocket::WriteExtended(48000, ext);
    EXPECT_EQ((Bytes{ext, ext + 10}), (Bytes{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}));
    // Zero has no leading one bit to normalise on, so it is written as ten zero bytes.
    CAIFFSoundOutputSocket::WriteExtended(0, ext);
    EXPECT_EQ((Bytes{ext, ext + 10}), Bytes(10, 0));

    try {
        CAIFFSoundOutputSocket(Open(Path("bad.aifc"), "wb+"), CSoundTraits(CSampleType(4), 2, 44100), false);
        ADD_FAILURE();
    } catch (int32_t code) {
        EXPECT_EQ(code, -2053);
    }
    // Sample type 2 is valid, so the refusal here is about the file socket, made with 2 and false
    // where Open passes 1 and true; it has its own code.
    CCountedPtr<CDataFILESocket> wide = CDataFILESocket::Make(Path("wide.aifc").c_str(), "wb+", 2, false);
    try {
        CAIFFSoundOutputSocket(wide, CSoundTraits(CSampleType(2), 2, 44100), false);
        ADD_FAILURE();
    } catch (int32_t code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
}

}  // namespace
