// MD5 throughput of the sizeable hash against OpenSSL's MD5.
#include "portable-core/runtime/CSizeableHash.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

std::vector<uint8_t> Data(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The factor 131 is odd, so all 256 byte values occur before the pattern repeats: 7, 138, 13
    // and so on. Both benchmarks hash the same bytes.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    return bytes;
}

void BM_SizeableHashMd5(benchmark::State& state)
{
    const auto data = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A new hash object per pass starts each digest from an empty state, and its construction
        // and destruction are timed too.
        CSizeableHash hash;
        hash.AddBytes(data.data(), static_cast<int32_t>(data.size()));
        benchmark::DoNotOptimize(hash.GetU64());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SizeableHashMd5)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_OpenSslMd5(benchmark::State& state)
{
    const auto data = Data(static_cast<size_t>(state.range(0)));
    // One context serves all passes. EVP_DigestInit_ex resets it each time, so allocating it is
    // not measured.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // EVP_MAX_MD_SIZE is enough for any OpenSSL digest. MD5 fills the first 16 bytes.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(context, EVP_md5(), nullptr);
        EVP_DigestUpdate(context, data.data(), data.size());
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest[0]);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslMd5)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
