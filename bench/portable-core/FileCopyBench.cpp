// NplFile_Copy (512-byte chunks through a temporary file) against the kernel's own copy,
// and the zip writer against plain zlib deflate of the same bytes.
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/zip/CNplWrapZip.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/sendfile.h>
#include <unistd.h>
#include <vector>

namespace {

// 8 << 20 is 8,388,608 bytes. The fixture writes a source file of exactly this size, the sendfile
// loop uses it as its end offset, and each benchmark reports it as the bytes handled per
// iteration, so these uses must stay in step.
constexpr size_t kFileBytes = 8 << 20;

// Half-compressible content: text-like runs with noise.
struct Fixture {
    Fixture()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/npl-copy-bench-XXXXXX";
        folder = mkdtemp(pattern);
        source = folder + "/source";
        bytes.resize(kFileBytes);
        uint32_t x = 12345;
        for (size_t i = 0; i < bytes.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            // Bit 6 of the index switches the kind of content every 64 bytes: indexes 0 to 63 get
            // noise, 64 to 127 get letters, starting at 'm' because 64 % 26 is 12. The noise uses
            // the top byte of x, since the low bits of such a generator repeat after short
            // periods.
            bytes[i] = (i & 64) ? static_cast<char>('a' + (i % 26)) : static_cast<char>(x >> 24);
        }
        std::ofstream(source, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~Fixture() { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder, source;
    std::vector<char> bytes;
};

// The static is built on the first call and shared by all four benchmarks. Each of them first
// calls this before its timed loop, so generating and writing the data is not measured.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_NplFileCopy(benchmark::State& state)
{
    const std::string target = fixture().folder + "/copy";
    for (auto _ : state)
        benchmark::DoNotOptimize(NplFile_Copy(fixture().source, target));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_NplFileCopy)->Unit(benchmark::kMillisecond);

void BM_KernelSendfile(benchmark::State& state)
{
    const std::string target = fixture().folder + "/sendfile";
    for (auto _ : state) {
        const int in = ::open(fixture().source.c_str(), O_RDONLY);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        off_t offset = 0;
        // sendfile may move fewer bytes than asked for. It advances offset by what it moved, so
        // each pass asks only for the rest, and an error or a zero result ends the loop.
        while (offset < static_cast<off_t>(kFileBytes))
            if (::sendfile(out, in, &offset, kFileBytes - static_cast<size_t>(offset)) <= 0)
                break;
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_KernelSendfile)->Unit(benchmark::kMillisecond);

void BM_ZipFile(benchmark::State& state)
{
    const std::string archive = fixture().folder + "/bench.zip";
    for (auto _ : state) {
        // The writer is created and destroyed inside the timed pass, so opening and finishing the
        // archive are part of the result.
        CNplWrapZip zip(archive);
        benchmark::DoNotOptimize(zip.zipFile(fixture().source, ""));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ZipFile)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressInMemory(benchmark::State& state)
{
    const auto& bytes = fixture().bytes;
    // compressBound gives the worst-case output size, so the buffer, allocated once outside the
    // loop, is large enough for content that does not shrink.
    std::vector<Bytef> out(compressBound(bytes.size()));
    for (auto _ : state) {
        // compress2 reads size as the buffer's capacity and overwrites it with the compressed
        // length, so it has to be reset on every pass.
        uLongf size = out.size();
        benchmark::DoNotOptimize(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                                           bytes.size(), Z_DEFAULT_COMPRESSION));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ZlibCompressInMemory)->Unit(benchmark::kMillisecond);

} // namespace
