/*
 * Drives a download history through its public calls and compares the result with the JSON file on
 * disk and with a second history loaded from it. Entries enter through updateEntry; finished ones
 * that are not marked for removal reach history.json, while the list in memory also holds the
 * others. Loading is tested with handwritten files, both repairable and unusable. Further tests
 * cover the batch numbering of entries and histories that have no usable folder and live in memory
 * only.
 */
#include "store/NVBZDownloadHistory.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace NVBZDownloadCommon;
using Entry = NVBZDownloadHistory::Entry;

namespace {

// Leaves generation, byte counts and extra at their defaults. The name is derived from the id,
// "Name done" for "done", so an updated entry can be told from a loaded one.
Entry makeEntry(const QString& id, DownloadStatus status, SupportedFileTypes type = Preset)
{
    Entry entry;
    entry.id = id;
    entry.name = QStringLiteral("Name ") + id;
    entry.type = type;
    entry.status = status;
    return entry;
}

// Every test runs on a fixture object of its own and so starts with an empty temporary folder,
// which is removed afterwards.
class DownloadHistory : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("history.json")); }
    QByteArray read() const
    {
        QFile f(file());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void write(const QByteArray& text) const
    {
        QFile f(file());
        // WriteOnly truncates, so a shorter text fully replaces a longer one. The file is flushed
        // and closed when f goes out of scope, before a history opens it.
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // The file as Python writes it back with json.dumps(indent=2, ensure_ascii=False).
    QByteArray pythonLayout() const
    {
        // json.dumps keeps the key order it has loaded, so a comparison with this output checks
        // spacing and escaping but not the order of the keys.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                                     "sys.stdout.buffer.write(json.dumps(d, indent=2, ensure_ascii=False).encode())"),
                      file()});
        // Waits at most 30 seconds. If Python cannot run, the output is empty and the comparison
        // with the history's text fails.
        python.waitForFinished(30000);
        return python.readAllStandardOutput();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(DownloadHistory, OnlyFinishedUnmarkedEntriesAreWrittenInPythonsLayout)
{
    NVBZDownloadHistory history(dir.path());
    EXPECT_TRUE(history.isPersistent());
    Entry running = makeEntry(QStringLiteral("run"), Downloading);
    Entry done = makeEntry(QStringLiteral("done"), Completed, Vst);
    // The quotes must be escaped, whereas the umlaut, the Greek letter and the slash must be
    // written as they are, which is what Python does here.
    done.name = QStringLiteral("Grüße \"Ω\" / 1");
    done.extra = QVariant(QStringLiteral("opaque"));
    done.bytesReceived = 99;
    Entry failed = makeEntry(QStringLiteral("bad"), Failed, Unknown);
    Entry aborted = makeEntry(QStringLiteral("stop"), Aborted, IconPack);
    for (const auto& e : {running, done, failed, aborted})
        history.updateEntry(e, true);

    const QByteArray text = read();
    EXPECT_EQ(text, pythonLayout());
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_FALSE(text.contains("\"run\""));
    EXPECT_TRUE(text.contains("Grüße"));
    // Together with the check on extra and id below, this pins the order of the first two keys,
    // which the Python round trip cannot show.
    EXPECT_TRUE(text.startsWith("[\n  {\n    \"extra\": \""));

    // The expected text for extra is built independently: the QVariant goes through a QDataStream
    // and the bytes are then encoded as Base64.
    QByteArray expectedExtra;
    QDataStream stream(&expectedExtra, QIODevice::WriteOnly);
    stream << done.extra;
    EXPECT_TRUE(text.contains("\"extra\": \"" + expectedExtra.toBase64() + "\",\n    \"id\": \"done\""));

    // Marking takes the entry out of the file at once but leaves it in the list in memory.
    history.markToRemove([](const Entry& e) { return e.id == QStringLiteral("bad"); });
    EXPECT_TRUE(history.entry(QStringLiteral("bad")).has_value());  // still listed this run
    EXPECT_EQ(history.history().size(), 4u);

    NVBZDownloadHistory reloaded(dir.path());
    // Of four entries the running one was never written and the marked one was taken out, which
    // leaves "done" and "stop" in their old order.
    ASSERT_EQ(reloaded.history().size(), 2u);
    EXPECT_EQ(reloaded.history()[0].id, QStringLiteral("done"));
    EXPECT_EQ(reloaded.history()[0].name, done.name);
    EXPECT_EQ(reloaded.history()[0].type, Vst);
    // The extra value is written to the file but not restored from it.
    EXPECT_FALSE(reloaded.history()[0].extra.isValid());
    EXPECT_EQ(reloaded.history()[1].status, Aborted);

    EXPECT_TRUE(reloaded.removeEntries([](const Entry&) { return true; }));
    // An empty list is written as a bare pair of brackets with no line break, again as Python does
    // it.
    EXPECT_EQ(read(), QByteArray("[]"));
    // No temporary file may be left beside the history.
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
}

TEST_F(DownloadHistory, LoadingRepairsUnfinishedEntriesAndSkipsMalformedOnes)
{
    write(R"([
  {"id": "a", "name": "A", "type": "preset", "status": "downloading"},
  {"id": "b", "name": "B", "type": "Preset", "status": "COMPLETED"},
  {"id": "c", "name": 3, "type": "vst", "status": "completed"},
  {"id": "d", "type": "vst", "status": "completed"},
  "not an object",
  {"id": "a", "name": "A twice", "type": "soundeffect", "status": "init", "extra": "ignored", "more": 1},
  {"id": "e", "name": "E", "type": 5, "status": "aborted"}
])");
    NVBZDownloadHistory history(dir.path());
    const auto& list = history.history();
    // Of seven elements four survive: both with id "a", then "b" and "e". A name that is missing
    // or not a string drops the element, as does one that is no object, while a bad type or status
    // does not.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, QStringLiteral("a"));
    // A stored "downloading" has no running transfer behind it after a load, so it comes back as
    // Failed.
    EXPECT_EQ(list[0].status, Failed);
    EXPECT_EQ(list[0].type, Preset);
    EXPECT_EQ(list[1].status, Failed);  // unknown status name reads as Init
    // The names are case-sensitive: "Preset" is not "preset" and falls back to Unknown.
    EXPECT_EQ(list[1].type, Unknown);
    EXPECT_EQ(list[2].name, QStringLiteral("A twice"));
    // A type that is a number is treated like an unknown name, and the entry stays.
    EXPECT_EQ(list[3].type, Unknown);
    EXPECT_EQ(list[3].status, Aborted);
    for (const auto& e : list) {
        EXPECT_EQ(e.generation, 0);
        // Holds for the entry whose file text has an extra value, too.
        EXPECT_FALSE(e.extra.isValid());
    }

    // The first of two entries with one id is the one looked up, updated and removed.
    EXPECT_EQ(history.entry(QStringLiteral("a"))->name, QStringLiteral("A"));
    Entry update = makeEntry(QStringLiteral("a"), Completed);
    history.updateEntry(update, false);
    // The update replaces the entry in its place, so the second "a" stays at index 2.
    EXPECT_EQ(history.history()[0].name, update.name);
    EXPECT_EQ(history.history()[2].name, QStringLiteral("A twice"));
    // Takes one entry only, 4 to 3; the later duplicate survives and is then removed by its name.
    EXPECT_TRUE(history.removeEntry(QStringLiteral("a")));
    EXPECT_EQ(history.history().size(), 3u);
    EXPECT_TRUE(history.removeEntries([](const Entry& e) { return e.name == QStringLiteral("A twice"); }));
    EXPECT_EQ(history.history().size(), 2u);
    // The return value tells whether something was removed; an unknown id gives false.
    EXPECT_FALSE(history.removeEntry(QStringLiteral("missing")));
}

TEST_F(DownloadHistory, FilesThatAreNoListLoadNothing)
{
    // An object at the top level, text after the array, a comment within it and an empty file: not
    // one of them is strict JSON with a list at the top, and the whole file is then disregarded.
    for (const QByteArray& text : {QByteArray("{\"id\": \"x\"}"), QByteArray("[] trailing"), QByteArray("[/*c*/]"),
                                  QByteArray("")}) {
        write(text);
        NVBZDownloadHistory history(dir.path());
        EXPECT_TRUE(history.history().empty()) << text.constData();
    }
}

TEST_F(DownloadHistory, GenerationsFollowTheUnfinishedBatch)
{
    // The braces are needed: with QString() in round brackets the line would declare a function.
    // An empty path means there is no folder and nothing is saved.
    NVBZDownloadHistory history(QString{});
    EXPECT_FALSE(history.isPersistent());
    EXPECT_EQ(history.generation(), 0);
    history.updateEntry(makeEntry(QStringLiteral("1"), Downloading), true);
    history.updateEntry(makeEntry(QStringLiteral("2"), Init), true);
    EXPECT_EQ(history.history()[1].generation, 0);  // joins the running batch
    history.updateEntry(makeEntry(QStringLiteral("1"), Completed), true);
    // With this the last unfinished entry of batch 0 ends, and a failure counts as an end just
    // like a completion. The counter moves to 1.
    history.updateEntry(makeEntry(QStringLiteral("2"), Failed), true);
    EXPECT_EQ(history.generation(), 1);
    Entry next = makeEntry(QStringLiteral("3"), Init);
    next.generation = 77;  // whatever the caller puts there
    history.updateEntry(next, true);
    // The history assigns the number itself: 77 is overwritten with the current generation.
    EXPECT_EQ(history.history()[2].generation, 1);
    EXPECT_EQ(history.generation(), 1);
    // Drops the entries "1" and "2" of finished batch 0. Entry "3" belongs to batch 1, which is
    // still running, and stays.
    history.purgeFinishedGenerations();
    ASSERT_EQ(history.history().size(), 1u);
    EXPECT_EQ(history.history()[0].id, QStringLiteral("3"));
    // An empty path must not be resolved to the working directory.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("history.json"))));
}

TEST_F(DownloadHistory, AFolderThatCannotBeCreatedKeepsTheListInMemory)
{
    write("[]");
    // No folder can be made at a path taken by a regular file. The history has to go on working
    // and leave that file's content alone.
    NVBZDownloadHistory history(file());  // a file where the folder should be
    history.updateEntry(makeEntry(QStringLiteral("x"), Completed), true);
    EXPECT_EQ(history.history().size(), 1u);
    EXPECT_EQ(read(), QByteArray("[]"));
}
