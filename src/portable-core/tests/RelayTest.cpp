/*
 * Checks the relay logging path from the text buffer up to the stream that writes through it. Text
 * goes with a tag and a level to some CRelayLogger and lands either in a CaptureLogger, which
 * stores it for comparison, or in the debug log, which the fixture exposes as lines and levels.
 * The forwarding logger puts a ring in between: writers fill it, and ForwardSome passes the
 * records on to the target. The test that swaps the process-wide logger has to put the old one
 * back, because that pointer outlives the test.
 */
#include "portable-core/relay/CForwardingLogger.h"
#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/CRelayLogger.h"
#include "portable-core/relay/CRelayLoggerStream.h"
#include "portable-core/relay/GlobalRelayLogger.h"
#include "portable-core/runtime/CSizeableHash.h"

#include "LoggerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- relay text buffer ----

TEST(RelayBuffer, InlineRoomAndGrowth)
{
    CRelayBuffer empty;
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetCapacity(), 127);
    EXPECT_STREQ(empty.GetText(), "");

    CRelayBuffer roomy(nullptr, 1000);
    EXPECT_EQ(roomy.GetCapacity(), 1000);
    EXPECT_STREQ(roomy.GetText(), "");
    const std::string long300(300, 'a');
    // Text longer than the inline room gets a capacity equal to its own length, here 300, with
    // nothing to spare.
    CRelayBuffer fromText(long300.c_str());
    EXPECT_EQ(fromText.GetCapacity(), 300);
    EXPECT_EQ(fromText.GetText(), long300);

    CRelayBuffer a;
    // Growth starts when the new length reaches the capacity, not when it passes it: 126
    // characters stay within 127, while 127 characters take the capacity to 254.
    EXPECT_EQ(a.AddString(std::string(126, 'x').c_str()), 126);
    EXPECT_EQ(a.GetCapacity(), 127);
    CRelayBuffer b;
    b.AddString(std::string(127, 'x').c_str());
    EXPECT_EQ(b.GetCapacity(), 254);
    EXPECT_EQ(b.GetLength(), 127);

    CRelayBuffer spaces("[");
    // A null source with a count appends that many spaces, and a count of 0 appends nothing even
    // when text is given.
    EXPECT_EQ(spaces.AddString(nullptr, 4), 4);
    EXPECT_STREQ(spaces.GetText(), "[    ");
    EXPECT_EQ(spaces.AddString("abc", 0), 0);
}

TEST(RelayBuffer, FormattingLimits)
{
    CRelayBuffer hinted(nullptr, 200);
    // The hint of 63 is only an estimate: the result counts the 32 characters actually written.
    EXPECT_EQ(hinted.Add(63, "%016llX%016llX", 0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL), 32);
    EXPECT_STREQ(hinted.GetText(), "0123456789ABCDEFFEDCBA9876543210");

    CRelayBuffer grows;
    // 120 characters plus the hint of 40 make 160, more than 127, so room is made before
    // formatting and no text is cut.
    grows.AddString(std::string(120, 'x').c_str());
    EXPECT_EQ(grows.Add(40, "%s", std::string(40, 'y').c_str()), 40);  // hint makes it grow
    EXPECT_EQ(grows.GetLength(), 160);

    CRelayBuffer set;
    // Set starts from length 0 and does not grow: 127 - 0 - 2 leaves 125 bytes, one of them the
    // terminator, so 124 of the 200 characters fit.
    EXPECT_EQ(set.Set("%s", std::string(200, 'z').c_str()), 124);
    EXPECT_EQ(set.GetLength(), 124);

    CRelayBuffer noGrow;
    noGrow.AddString(std::string(120, 'x').c_str());
    EXPECT_EQ(noGrow.Add("%s", "abcdefghij"), 4);  // capacity - length - 2 bytes with terminator
    EXPECT_EQ(noGrow.GetCapacity(), 127);
}

TEST(RelayBuffer, TruncateCopyAndMove)
{
    CRelayBuffer text("0123456789");
    // Truncate clamps its argument: a length past the end changes nothing and a negative one
    // empties the text.
    text.Truncate(500);
    EXPECT_EQ(text.GetLength(), 10);
    text.Truncate(-5);
    EXPECT_STREQ(text.GetText(), "");

    const std::string big(400, 'q');
    CRelayBuffer heap(big.c_str());
    CRelayBuffer copy(heap);
    EXPECT_EQ(copy.GetText(), big);
    // The addresses have to differ, or both destructors would free the same block.
    EXPECT_NE(copy.GetText(), heap.GetText());
    CRelayBuffer assigned("short");
    assigned = heap;
    EXPECT_EQ(assigned.GetText(), big);
    // Self-assignment must keep the text, which releasing the old block before the copy would
    // destroy.
    assigned = assigned;
    EXPECT_EQ(assigned.GetText(), big);

    CRelayBuffer moved(std::move(heap));
    EXPECT_EQ(moved.GetText(), big);
    // Moving hands over the heap block and sets the source back to its inline room, so it is empty
    // but can be filled again.
    EXPECT_EQ(heap.GetLength(), 0);
    EXPECT_EQ(heap.GetCapacity(), 127);
    heap.AddString("again");
    EXPECT_STREQ(heap.GetText(), "again");

    CRelayBuffer inlineSource("inline");
    CRelayBuffer target(big.c_str());
    // Inline text lives inside the source object, so it has to be copied and not handed over as a
    // pointer. The target drops its 400-character text and returns to capacity 127.
    target = std::move(inlineSource);
    EXPECT_STREQ(target.GetText(), "inline");
    EXPECT_EQ(target.GetCapacity(), 127);
    EXPECT_EQ(inlineSource.GetLength(), 0);
}

TEST(RelayBuffer, Tokenize)
{
    // With the flag off and no delimiter, blanks separate the words. The position is the caller's
    // cursor: the blanks at 0 and 1 are skipped, alpha fills 2 to 6, and the cursor stops at 7, on
    // the blank after it.
    CRelayBuffer words("  alpha beta");
    int position = 0;
    EXPECT_STREQ(words.Tokenize(position, false, 0).GetText(), "alpha");
    EXPECT_EQ(position, 7);
    EXPECT_STREQ(words.Tokenize(position, false, 0).GetText(), "beta");
    EXPECT_STREQ(words.Tokenize(position, false, 0).GetText(), "");

    CRelayBuffer list("x, y ,z");
    position = 0;
    // With the flag on, the text is split at the delimiter and the blanks around each token are
    // trimmed.
    EXPECT_STREQ(list.Tokenize(position, true, ',').GetText(), "x");
    EXPECT_STREQ(list.Tokenize(position, true, ',').GetText(), "y");
    EXPECT_STREQ(list.Tokenize(position, true, ',').GetText(), "z");
    EXPECT_EQ(position, list.GetLength());

    CRelayBuffer blank("a,   ,b");
    // Position 2 is just after the first comma. A field of blanks gives an empty token, so in this
    // mode an empty result does not by itself mean the end; the position has to be compared with
    // the length.
    position = 2;
    EXPECT_STREQ(blank.Tokenize(position, true, ',').GetText(), "");
}

TEST(RelayBuffer, HashBothWays)
{
    CSizeableHash hash;
    hash.AddString("seed");
    CRelayBuffer text;
    // A hash is appended as 32 uppercase hex digits, high half first, each half padded with zeros.
    text << hash;
    uint64_t hi = 0;
    uint64_t lo = 0;
    hash.GetU128(hi, lo);
    char expected[40];
    std::snprintf(expected, sizeof expected, "%016llX%016llX", static_cast<unsigned long long>(hi),
                  static_cast<unsigned long long>(lo));
    EXPECT_STREQ(text.GetText(), expected);

    CSizeableHash fed;
    // Feeding a buffer into a hash adds its three characters without the terminator, as the direct
    // call with length 3 does.
    fed << CRelayBuffer("abc");
    CSizeableHash direct;
    direct.AddString("abc", 3);
    EXPECT_EQ(fed.GetU128(), direct.GetU128());
}

// ---- relay loggers ----

// Records every write it receives.
class CaptureLogger : public CRelayLogger {
public:
    struct Write {
        std::string tag;
        CRelayLogLevel level;
        std::string text;
    };
    // The override is const, so the members it changes are mutable. The bytes are copied by
    // length, without relying on a terminator.
    int WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const override
    {
        // The switch is cleared before the throw, so one setting makes one write fail and the next
        // is recorded.
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("sink failed");
        }
        writes.push_back({tag != nullptr ? tag : "(null)", level, std::string(bytes, static_cast<size_t>(length))});
        return length;
    }
    // Returns one more than it was asked for, a result a test can recognise as coming from this
    // logger.
    int ReadLogBytes(char*, int size) const override { return size + 1; }
    mutable std::vector<Write> writes;
    mutable bool throwNext = false;
};

using RelayLoggerTest = LoggerTest;

TEST_F(RelayLoggerTest, LastChanceLogWithoutLogger)
{
    // With no logger the text goes to the debug log as a level letter and the message. The result
    // counts only the message, 6 for "gain 3". The tag is left out and the line is printed at
    // debug level, although the message is a warning.
    EXPECT_EQ(RelayLog(CCountedPtr<CRelayLogger>(), "Mixer", kRelayLogWarning, "gain %d", 3), 6);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("W: gain 3"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("Mixer"), std::string::npos) << lines[0];
    EXPECT_EQ(levels[0], eDbgPrintLevelDebug);

    lines.clear();
    // Two filters keep this path quiet: level 1 is not printed, and an empty tag suppresses even
    // an error.
    RelayLog(static_cast<const CRelayLogger*>(nullptr), "Mixer", 1, "quiet");
    RelayLog(static_cast<const CRelayLogger*>(nullptr), "", kRelayLogError, "quiet");
    EXPECT_TRUE(lines.empty());

    RelayLog(static_cast<const CRelayLogger*>(nullptr), "Mixer", 9, "odd");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("?: odd"), std::string::npos) << lines[0];
}

TEST_F(RelayLoggerTest, MessagesAreCutAt4094Characters)
{
    CCountedPtr<CaptureLogger> capture(new CaptureLogger);
    const std::string longText(5000, 'x');
    EXPECT_EQ(RelayLog(capture.get(), "t", kRelayLogInfo, "%s", longText.c_str()), 4094);
    ASSERT_EQ(capture->writes.size(), 1u);
    EXPECT_EQ(capture->writes[0].text.size(), 4094u);
    // An empty buffer is dropped before it reaches the logger, so the number of writes stays at 1.
    EXPECT_EQ(RelayLogBuffer(capture.get(), "t", kRelayLogInfo, CRelayBuffer()), 0);
    EXPECT_EQ(capture->writes.size(), 1u);
}

TEST_F(RelayLoggerTest, GlobalRelayLoggerWritesDebugLogLines)
{
    CCountedPtr<CRelayLogger> global = GlobalRelayLogger::Acquire();
    ASSERT_TRUE(global);
    // The length decides, not the terminator: 11 of the 13 bytes take in the words and leave out
    // both exclamation marks.
    EXPECT_EQ(global->WriteLogBytes("", kRelayLogError, "broken pipe!!", 11), 11);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(levels[0], eDbgPrintLevelError);
    EXPECT_NE(lines[0].find("CRelayLogger"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("broken pipe"), std::string::npos);
    EXPECT_EQ(lines[0].find("broken pipe!"), std::string::npos);
    // Levels 1 and 6 print nothing, yet the byte is reported as written, so the result does not
    // reveal the filtering.
    EXPECT_EQ(global->WriteLogBytes("tag", 1, "x", 1), 1);
    EXPECT_EQ(global->WriteLogBytes("tag", 6, "x", 1), 1);
    EXPECT_EQ(lines.size(), 1u);
    global->WriteLogBytes("tag", kRelayLogVerbose, "verbose", 7);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1], eDbgPrintLevelDebug);
}

TEST_F(RelayLoggerTest, GlobalPointerIsRefilledAndTheSingletonLivesWhileHeld)
{
    CCountedPtr<CRelayLogger> first = SetGlobalRelayLogger(CCountedPtr<CRelayLogger>());
    ASSERT_TRUE(first);
    EXPECT_NE(dynamic_cast<GlobalRelayLogger*>(first.get()), nullptr);
    EXPECT_EQ(first->rc_GetRefCount(), 1u);  // only this test holds it now
    first.reset();                           // destroyed in place
    // Acquire keeps no reference of its own: with the old instance gone it supplies a new one,
    // which dies with this temporary.
    EXPECT_EQ(GlobalRelayLogger::Acquire()->rc_GetRefCount(), 1u);

    // An empty global pointer is filled again on the next write through it.
    EXPECT_GT(GlobalRelayLogC("", kRelayLogError, "via %s", "global"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("via global"), std::string::npos);
    EXPECT_NE(dynamic_cast<GlobalRelayLogger*>(GetGlobalRelayLogger().get()), nullptr);

    CCountedPtr<CaptureLogger> capture(new CaptureLogger);
    // The count lives in the object, so a second counted pointer may be made from the raw one
    // without the two deleting it twice.
    CCountedPtr<CRelayLogger> previous = SetGlobalRelayLogger(CCountedPtr<CRelayLogger>(capture.get()));
    EXPECT_NE(dynamic_cast<GlobalRelayLogger*>(previous.get()), nullptr);
    EXPECT_EQ(GlobalRelayLogBufferC("net", kRelayLogInfo, "abcdef", 3), 3);
    ASSERT_EQ(capture->writes.size(), 1u);
    EXPECT_EQ(capture->writes[0].text, "abc");
    EXPECT_EQ(capture->writes[0].tag, "net");
    // Without this, later writes through the global pointer would still go to this capture.
    SetGlobalRelayLogger(previous);
}

TEST(ForwardingLogger, WrappedRecordIsOneWriteWhenContiguousTwoOtherwise)
{
    for (bool contiguous : {true, false}) {
        CCountedPtr<CaptureLogger> capture(new CaptureLogger);
        const int capacity = 32;
        CCountedPtr<CForwardingLogger> forward(
            new CForwardingLogger(CCountedPtr<CRelayLogger>(capture.get()), kRelayLogInfo, capacity, contiguous));
        // A first record of 16 ring bytes, forwarded, puts the next one at position 16: its
        // header fills 16..23 and its 13 text bytes run 24..31 and 0..4.
        EXPECT_EQ(forward->WriteLogBytes("t", kRelayLogInfo, "01234567", 8), 8);
        // The result is the number of ring bytes released, header included: 8 for the header and 8
        // of text.
        EXPECT_EQ(forward->ForwardSome(), 16);
        capture->writes.clear();
        EXPECT_EQ(forward->WriteLogBytes("t", kRelayLogWarning, "ABCDEFGHIJKLM", 13), 13);
        EXPECT_EQ(forward->ForwardSome(), CForwardingLogger::RecordSize(13));
        // Contiguous delivery joins the two pieces of the wrapped record into one write. Otherwise
        // they arrive as they lie in the ring, 8 bytes and then 5.
        if (contiguous) {
            ASSERT_EQ(capture->writes.size(), 1u);
            EXPECT_EQ(capture->writes[0].text, "ABCDEFGHIJKLM");
        } else {
            ASSERT_EQ(capture->writes.size(), 2u);
            EXPECT_EQ(capture->writes[0].text, "ABCDEFGH");
            EXPECT_EQ(capture->writes[1].text, "IJKLM");
        }
        // Each piece carries the level of its record. The tag does not travel through the ring, so
        // the target gets an empty string and not null.
        for (const auto& write : capture->writes) {
            EXPECT_EQ(write.level, kRelayLogWarning);
            EXPECT_EQ(write.tag, "");
        }
        EXPECT_EQ(forward->ForwardSome(), 0);
    }
}

TEST(ForwardingLogger, ThresholdFullRingAndEachRecordKeepsItsLevel)
{
    CCountedPtr<CaptureLogger> capture(new CaptureLogger);
    CCountedPtr<CForwardingLogger> forward(
        new CForwardingLogger(CCountedPtr<CRelayLogger>(capture.get()), kRelayLogWarning, 64, true));
    // A filtered message reports its full length, which leaves 0 to mean that the ring had no
    // room.
    EXPECT_EQ(forward->WriteLogBytes("", kRelayLogInfo, "info", 4), 4);  // filtered, not queued
    EXPECT_EQ(forward->WriteLogBytes("", kRelayLogError, "error", 5), 5);
    EXPECT_EQ(forward->WriteLogBytes("", kRelayLogWarning, "warn", 4), 4);
    // 60 characters and the 8-byte header need at least 68 bytes, more than the whole ring of 64.
    EXPECT_EQ(forward->WriteLogBytes("", kRelayLogError, std::string(60, 'x').c_str(), 60), 0);  // no room
    forward->ForwardSome();
    ASSERT_EQ(capture->writes.size(), 2u);
    EXPECT_EQ(capture->writes[0].text, "error");
    EXPECT_EQ(capture->writes[0].level, kRelayLogError);
    EXPECT_EQ(capture->writes[1].text, "warn");
    EXPECT_EQ(capture->writes[1].level, kRelayLogWarning);

    // A throwing target ends the batch; the ring is released all the same.
    capture->throwNext = true;
    // Both records wait in the same batch, so the failure of the first also costs the second.
    // ForwardSome does not pass the exception on.
    forward->WriteLogBytes("", kRelayLogError, "lost", 4);
    forward->WriteLogBytes("", kRelayLogError, "also lost", 9);
    forward->ForwardSome();
    EXPECT_EQ(capture->writes.size(), 2u);
    EXPECT_EQ(forward->WriteLogBytes("", kRelayLogError, "after", 5), 5);
    forward->ForwardSome();
    EXPECT_EQ(capture->writes.back().text, "after");

    EXPECT_EQ(forward->ReadLogBytes(nullptr, 4), 5);  // passed to the target
}

TEST(ForwardingLogger, BadCapacityThrows)
{
    CCountedPtr<CaptureLogger> capture(new CaptureLogger);
    try {
        // The refusal is a thrown int and not a std::exception, so a caller has to catch it by
        // that type.
        CForwardingLogger forward(CCountedPtr<CRelayLogger>(capture.get()), kRelayLogInfo, 12, false);
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
}

// Several writer threads and one forwarding thread: every record arrives once and whole, and the
// ring's byte counters pass far beyond its capacity.
TEST(ForwardingLogger, ConcurrentWritersDeliverWholeRecords)
{
    CCountedPtr<CaptureLogger> capture(new CaptureLogger);
    // At least 12 bytes for each of 20000 records pass through 256 bytes of ring, so it wraps
    // hundreds of times.
    CCountedPtr<CForwardingLogger> forward(
        new CForwardingLogger(CCountedPtr<CRelayLogger>(capture.get()), kRelayLogInfo, 256, true));
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 5000;
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                char text[32];
                const int length = std::snprintf(text, sizeof text, "w%d-%d", w, i);
                // A result of 0 means there was no room, so the same record is offered again. The
                // level alternates with i, which lets the check below notice a header paired with
                // the wrong text.
                while (forward->WriteLogBytes("", kRelayLogInfo + (i & 1), text, length) == 0)
                    std::this_thread::yield();
            }
            // Counted down after the last write, so zero means that every record has been queued.
            writersLeft.fetch_sub(1);
        });
    }
    // Forwarding has to run before the joins, because the writers wait for room that this loop
    // makes. This is also the one thread that reaches the capture, whose vector has no lock.
    while (writersLeft.load() > 0)
        forward->ForwardSome();
    for (auto& thread : writers)
        thread.join();
    forward->ForwardSome();  // the last writer to finish published the rest
    ASSERT_EQ(capture->writes.size(), static_cast<size_t>(kWriters * kPerWriter));
    // The number expected next from each writer; a lost, doubled or reordered record breaks the
    // match.
    std::vector<int> next(kWriters, 0);
    for (const auto& write : capture->writes) {
        int w = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(write.text.c_str(), "w%d-%d", &w, &i), 2) << write.text;
        ASSERT_EQ(i, next[static_cast<size_t>(w)]++);  // each writer's records in order
        EXPECT_EQ(write.level, kRelayLogInfo + (i & 1));
    }
}

TEST_F(RelayLoggerTest, StreamWritesOnDestructionAndSwallowsFailures)
{
    CCountedPtr<CaptureLogger> capture(new CaptureLogger);
    {
        // The stream collects its text and writes it once, in its destructor, so the scope has to
        // close before the capture is examined.
        CRelayLoggerStream line(capture.get(), kRelayLogWarning, "Mixer");
        line << "gain " << 3LL << " dB";
    }
    ASSERT_EQ(capture->writes.size(), 1u);
    EXPECT_EQ(capture->writes[0].text, "gain 3 dB");
    EXPECT_EQ(capture->writes[0].tag, "Mixer");
    EXPECT_EQ(capture->writes[0].level, kRelayLogWarning);
    { CRelayLoggerStream empty(capture.get(), kRelayLogWarning); }
    // A stream that received no text writes nothing.
    EXPECT_EQ(capture->writes.size(), 1u);

    // The write happens in a destructor, where an escaping exception would normally end the
    // process, so the stream has to swallow it and the text is lost.
    capture->throwNext = true;
    EXPECT_NO_THROW({
        CRelayLoggerStream failing(capture.get(), kRelayLogError);
        failing << "lost";
    });
    { CRelayLoggerStream noLogger(nullptr, kRelayLogInfo, "Tag"); noLogger << "fallback"; }
    // Without a logger the stream ends up in the debug log, like the null-logger calls above.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("I: fallback"), std::string::npos);
}

}  // namespace
