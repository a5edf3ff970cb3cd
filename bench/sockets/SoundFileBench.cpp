// Writing and reading a 16-bit stereo WAV file through the file and WAV sockets, beside plain
// write(2)/read(2) of the same bytes, in blocks of 4096 frames.
#include "sockets/files/CDataFILESocket.h"
#include "sockets/soundfile/CWAVSoundInputSocket.h"
#include "sockets/soundfile/CWAVSoundOutputSocket.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counted in frames. A stereo int16 frame takes 4 bytes, so a block is 16384 bytes.
constexpr Int64 kBlock = 4096;
constexpr int kBlocks = 64;  // about 4 MB

// The process id is appended after the extension, as in "bench-out.wav1234", so that processes
// running at the same time do not write to each other's files.
std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

// kBlocks blocks of the samples written through a WAV socket; the file is complete once it returns.
void WriteWavThroughSockets(const std::string& path, std::vector<int16_t>& samples)
{
    // The counted pointer is local, so the socket is released on return. The read benchmark relies
    // on that, as it opens the file right after this call.
    CCountedPtr<CWAVSoundOutputSocket> wav(new CWAVSoundOutputSocket(
        CDataFILESocket::Make(path.c_str(), "wb+", 1, false), CSoundTraits(CSampleType(2), 2, 48000), false));
    CSidebandList bands;
    for (int i = 0; i < kBlocks; ++i) {
        // Each block sends the same samples again, so the vector needs to hold just one block:
        // 8192 values for two channels.
        const CSocketWriteRequest w(CFramePointer(wav->GetDataTraits(), samples.data()), kBlock, &bands);
        wav->Write(w);
    }
}

// The descriptor's offset moves with each write, so the blocks land one after another from
// wherever the caller left it.
void WritePlainBlocks(int fd, const std::vector<int16_t>& samples)
{
    for (int i = 0; i < kBlocks; ++i)
        benchmark::DoNotOptimize(::write(fd, samples.data(), size_t(kBlock) * 4));
}

void BM_WavWriteThroughSockets(benchmark::State& state)
{
    const std::string path = TempPath("bench-out.wav");
    std::vector<int16_t> samples(size_t(kBlock) * 2, 1000);
    // Creating the sockets and closing the file fall inside the timing, as open and close do in
    // the plain version.
    for (auto _ : state)
        WriteWavThroughSockets(path, samples);
    // Counts sample data alone, 64 * 4096 * 4 = 1,048,576 bytes per iteration; the header is left
    // out here and in the plain write.
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlock * 4);
    ::unlink(path.c_str());
}
BENCHMARK(BM_WavWriteThroughSockets);

void BM_PlainWrite(benchmark::State& state)
{
    const std::string path = TempPath("bench-plain.raw");
    std::vector<int16_t> samples(size_t(kBlock) * 2, 1000);
    for (auto _ : state) {
        // Truncating makes each iteration write the file anew from offset 0.
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        // A zeroed block as long as the usual 44-byte WAV header stands in for the header write;
        // its content does not matter, since nothing parses this file.
        char header[44] = {};
        benchmark::DoNotOptimize(::write(fd, header, sizeof header));
        WritePlainBlocks(fd, samples);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlock * 4);
    ::unlink(path.c_str());
}
BENCHMARK(BM_PlainWrite);

void BM_WavReadThroughSockets(benchmark::State& state)
{
    const std::string path = TempPath("bench-in.wav");
    std::vector<int16_t> samples(size_t(kBlock) * 2, 1000);
    // Prepares the input once, before the timing starts. The loop then reads back into the same
    // vector, whose old content is no longer needed.
    WriteWavThroughSockets(path, samples);
    for (auto _ : state) {
        // A new socket per iteration starts again at the beginning of the file, so opening it and
        // reading its header are part of the measured time.
        CCountedPtr<CWAVSoundInputSocket> wav(new CWAVSoundInputSocket(CDataFILESocket::Make(path.c_str(), "rb", 1, false)));
        CSidebandList bands;
        for (int i = 0; i < kBlocks; ++i) {
            const CSocketReadRequest r(CFramePointer(wav->GetDataTraits(), samples.data()), kBlock, &bands);
            wav->Read(r);
        }
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlock * 4);
    ::unlink(path.c_str());
}
BENCHMARK(BM_WavReadThroughSockets);

void BM_PlainRead(benchmark::State& state)
{
    const std::string path = TempPath("bench-plain-in.raw");
    std::vector<int16_t> samples(size_t(kBlock) * 2, 1000);
    {
        // The scope keeps this descriptor apart from the one in the loop, and it is closed before
        // the first timed open.
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        WritePlainBlocks(fd, samples);
        ::close(fd);
    }
    for (auto _ : state) {
        // Opening again resets the offset to 0, matching the new socket that the WAV version makes
        // for each pass.
        const int fd = ::open(path.c_str(), O_RDONLY);
        char header[44];
        benchmark::DoNotOptimize(::read(fd, header, sizeof header));
        for (int i = 0; i < kBlocks; ++i)
            benchmark::DoNotOptimize(::read(fd, samples.data(), size_t(kBlock) * 4));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlock * 4);
    ::unlink(path.c_str());
}
BENCHMARK(BM_PlainRead);

}  // namespace
