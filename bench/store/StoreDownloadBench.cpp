// Downloads one large file from the loopback test server, once with the store's file
// downloader and once with "curl -o", and reports throughput and the process's peak resident
// memory. The body goes to disk as it arrives, so the downloader's memory must not grow with
// the file. Size: TESSARO_BENCH_DOWNLOAD_BYTES (default 1 GiB; a sparse file on the server side).

#include "portable-core/tests/SourceTree.h"
#include "store/NVBZFileDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

int64_t downloadBytes()
{
    const char* text = std::getenv("TESSARO_BENCH_DOWNLOAD_BYTES");
    return text != nullptr ? std::atoll(text) : int64_t{1} << 30;
}

long peakResidentKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The loopback server with one sparse file "big.bin" of the requested size.
struct Server {
    Server()
    {
        QDir(dir.path()).mkpath(QStringLiteral("files"));
        QFile file(dir.filePath(QStringLiteral("files/big.bin")));
        file.open(QIODevice::WriteOnly);
        file.resize(downloadBytes());
        file.close();
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments({QString::fromStdString(PathFromProgram(DOWNLOAD_TEST_SERVER)), dir.path()});
        process.start();
        process.waitForReadyRead(30000);
        port = process.readLine().trimmed().toUShort();
    }
    ~Server()
    {
        process.kill();
        process.waitForFinished(30000);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port)); }

    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

Server& server()
{
    static Server instance;
    return instance;
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "store-download-bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

void BM_FileDownloader(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir folder;
    NVBZFileDownloader downloader(folder.path());
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&downloader, &NVBZFileDownloader::downloadFinished, [&](QString, QString) {
        ok = true;
        loop.quit();
    });
    QObject::connect(&downloader, &NVBZFileDownloader::downloadFailed, [&](QString, QString error) {
        state.SkipWithError(error.toUtf8().constData());
        loop.quit();
    });
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(folder.filePath(QStringLiteral("big.bin")));  // no resume: the whole file each time
        state.ResumeTiming();
        downloader.download(server().url(), QStringLiteral("bench"));
        loop.exec();
    }
    if (ok && QFileInfo(folder.filePath(QStringLiteral("big.bin"))).size() != downloadBytes())
        state.SkipWithError("the file is incomplete");
    state.SetBytesProcessed(state.iterations() * downloadBytes());
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_FileDownloader)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CurlOutput(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("big.bin"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        const int code = QProcess::execute(QStringLiteral("curl"),
                                           {QStringLiteral("-s"), QStringLiteral("-o"), target, server().url().toString()});
        if (code != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * downloadBytes());
}
BENCHMARK(BM_CurlOutput)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
