// The time-stamped logger and the socket loggers: tags by style, pass-through of binary text,
// formatting, the level filter, the size threshold and failures that come back as results.
#include "sockets/core/SocketResults.h"
#include "sockets/loggers/CDataLoggerSocket.h"
#include "sockets/loggers/CSocketLogger.h"
#include "sockets/loggers/CTimestampedLogger.h"
#include "sockets/time/LXClockSimulation.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string source;
    CRelayLogLevel level;
    std::string text;
};

// Stands in for the logger below the one under test. It keeps each write for inspection and can
// dictate the answer.
class RecordingLogger : public CRelayLogger {
public:
    int WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes, int length) const override
    {
        lines.push_back({source != nullptr ? source : "", level, std::string(bytes, size_t(length))});
        // A negative result, the default, means that the length is returned as for a complete
        // write; a test sets 0 or more to force an answer.
        return result >= 0 ? result : length;
    }
    int ReadLogBytes(char* buffer, int size) const override
    {
        // Copies from the start each time and consumes nothing, so a repeated read gives the same
        // bytes.
        const int n = std::min<int>(size, int(readable.size()));
        std::copy_n(readable.begin(), n, buffer);
        return n;
    }
    mutable std::vector<Line> lines;
    int result = -1;
    std::string readable;
};

// Frames of frameSize bytes appended to one string; fails every write when failing.
class BytesSink : public CDataPushSocket {
public:
    explicit BytesSink(int32_t frameSize) : CDataPushSocket(CDataTraits::Raw(frameSize)) {}
    std::string bytes;
    bool failing = false;

protected:
    Int64 DoWrite(const CSocketWriteRequest& w) override
    {
        if (failing) {
            // Reports the error with no frames done and appends nothing, so bytes still shows the
            // last good state.
            w.SetResult(kSocketIOError, 0, false);
            return w.Emit();
        }
        // The request counts frames and the string counts bytes, hence the multiplication.
        bytes.append(static_cast<const char*>(w.buffer.address), size_t(w.requested * GetFrameSize()));
        w.SetResult(0, w.requested, false);
        return w.Emit();
    }
    int32_t DoFlush(bool) override { return 0; }
};

TEST(SocketLoggerTest, TimestampedLinesCarryTimeAndStyleTags)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<RecordingLogger> inner(new RecordingLogger);
    struct Case {
        uint32_t style;
        CRelayLogLevel level;
        const char* tag;
    };
    // Style 2 marks levels with a letter, style 1 spells out only warnings and errors among the
    // levels tried, and style 0 adds no tag.
    const Case cases[] = {{2, 3, "I: "}, {2, 2, "V: "}, {0, 4, ""}, {1, 2, ""}, {1, 4, "WARNING: "}, {1, 5, "ERROR: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.level));
        CCountedPtr<CTimestampedLogger> logger(new CTimestampedLogger(inner, c.style));
        inner->lines.clear();
        // Seven bytes go in and the line end is stripped, which leaves 5. The inner logger returns
        // the length of the longer, time-stamped line, but the caller gets the length of its own
        // text.
        EXPECT_EQ(logger->WriteLogBytes("Mixer", c.level, "ready\r\n", 7), 5);
        ASSERT_EQ(inner->lines.size(), 1u);
        EXPECT_EQ(inner->lines[0].source, "Mixer");
        EXPECT_EQ(inner->lines[0].level, c.level);
        // regex_match must cover the whole text, so a line end left behind would fail here.
        EXPECT_TRUE(std::regex_match(inner->lines[0].text,
                                     std::regex(R"(\d\d:\d\d:\d\d\.\d{4}: )" + std::string(c.tag) + "ready")))
            << inner->lines[0].text;
    }
    CCountedPtr<CTimestampedLogger> logger(new CTimestampedLogger(inner, 2));
    inner->lines.clear();
    // Binary text passes unchanged with the inner logger's answer; line ends alone log nothing.
    inner->result = 42;
    // Neither a time nor a tag is added, and even the line end stays, since removing it would
    // damage binary data.
    EXPECT_EQ(logger->WriteLogBytes("S", 1, "\x01\x02\n", 3), 42);
    EXPECT_EQ(inner->lines.at(0).text, "\x01\x02\n");
    EXPECT_EQ(logger->WriteLogBytes("S", 3, "\n", 1), 0);
    EXPECT_EQ(logger->WriteLogBytes("S", 3, "x", 0), 0);
    EXPECT_EQ(inner->lines.size(), 1u);
    // A new inner logger takes over; without one the text is dropped and its length returned.
    logger->SetInnerLogger(nullptr);
    // Here the line end counts: "late" and its newline make 5.
    EXPECT_EQ(logger->WriteLogBytes("S", 3, "late\n", 5), 5);
    EXPECT_EQ(logger->MiscQuery(nullptr, 9, 0, nullptr), -1);
    EXPECT_EQ(inner->lines.size(), 1u);
}

TEST(SocketLoggerTest, SocketLoggerFormatsFiltersAndReportsFailures)
{
    CCountedPtr<BytesSink> sink(new BytesSink(1));
    CCountedPtr<CSocketLogger> logger(
        new CSocketLogger(CDataTraits::Raw(1), 3, "log:", 3, 5, 3, -1, sink, nullptr));
    // The answer is the 4 bytes of the caller's text, not the 24 bytes that reach the sink with
    // prefix, tag, source and newline.
    EXPECT_EQ(logger->WriteLogBytes("Mixer", 4, "late", 4), 4);
    EXPECT_EQ(sink->bytes, "log:WARNING:Mixer: late\n");
    // The full length is returned, so a caller can't take filtering for a failed write.
    EXPECT_EQ(logger->WriteLogBytes("Mixer", 2, "verbose", 7), 7) << "below the minimum: dropped";
    EXPECT_EQ(logger->WriteLogBytes("Mixer", 3, "", 0), 0);
    EXPECT_EQ(sink->bytes, "log:WARNING:Mixer: late\n");

    // Frames of 4 bytes: a 7-byte text goes out unformatted as one frame.
    CCountedPtr<BytesSink> wide(new BytesSink(4));
    CCountedPtr<CSocketLogger> wideLogger(new CSocketLogger(CDataTraits::Raw(4), 3, "n", 0, 5, 3, -1, wide, nullptr));
    // Seven bytes hold one whole frame of 4. The last three don't reach the sink, yet the answer
    // is still 7.
    EXPECT_EQ(wideLogger->WriteLogBytes("S", 3, "1234567", 7), 7);
    EXPECT_EQ(wide->bytes, "1234");

    // A failing socket below and a missing destination come back as results, counted.
    sink->failing = true;
    // Level 5 gets past the filter, so the sink's own error code becomes the answer.
    EXPECT_EQ(logger->WriteLogBytes("Mixer", 5, "boom", 4), kSocketIOError);
    CCountedPtr<CSocketLogger> nowhere(new CSocketLogger(CDataTraits::Raw(1), 3, nullptr, 0, 5, 0, -1, nullptr, nullptr));
    EXPECT_EQ(nowhere->WriteLogBytes("S", 3, "text", 4), kSocketStateError);
    // One failure each: the failing sink and the missing destination.
    EXPECT_EQ(logger->GetFailureCount() + nowhere->GetFailureCount(), 2);
    char buffer[8];
    // Reading with no socket to read from is a state error too, not an empty read.
    EXPECT_EQ(nowhere->ReadLogBytes(buffer, 8), kSocketStateError);

    // The faces are reachable through MiscQuery.
    CCountedPtr<CDataPullSocket> pull;
    CCountedPtr<CDataPushSocket> push;
    // Kind 1 hands out the pull face and kind 0 the push face. A null target just asks whether the
    // face exists, and an unknown kind gives -1.
    EXPECT_EQ(logger->MiscQuery(&pull, 1, 0, nullptr), 0);
    EXPECT_EQ(logger->MiscQuery(&push, 0, 0, nullptr), 0);
    EXPECT_EQ(logger->MiscQuery(nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(logger->MiscQuery(&pull, 7, 0, nullptr), -1);
    // The logger has both faces as base classes, whose addresses within the object can differ, so
    // each is compared after a cast to its own type.
    EXPECT_EQ(pull.get(), static_cast<CDataPullSocket*>(logger.get()));
    EXPECT_EQ(push.get(), static_cast<CDataPushSocket*>(logger.get()));
}

TEST(SocketLoggerTest, DataLoggerSocketLogsFramesAtTheDataOrBinaryLevel)
{
    CCountedPtr<RecordingLogger> inner(new RecordingLogger);
    // The threshold of 1024 lies between the two texts: the 100 bytes are logged at level 3, the
    // 2048 bytes at the binary level 1.
    CCountedPtr<CDataLoggerSocket> socket(new CDataLoggerSocket(CDataTraits::Raw(1), 3, "data", 0, 5, 0, 1024, inner));
    const std::string small(100, 'a');
    const std::string large(2048, 'b');
    for (const std::string* text : {&small, &large}) {
        CSidebandList bands;
        const CSocketWriteRequest w(CFramePointer(CDataTraits::Raw(1), const_cast<char*>(text->data())),
                                    Int64(text->size()), &bands);
        EXPECT_EQ(socket->Write(w), Int64(text->size()));
    }
    ASSERT_EQ(inner->lines.size(), 2u);
    EXPECT_EQ(inner->lines[0].level, 3);
    EXPECT_EQ(inner->lines[0].source, "data");
    EXPECT_EQ(inner->lines[0].text, small);
    EXPECT_EQ(inner->lines[1].level, 1);
    // A write at another position than the push position is refused.
    CSidebandList bands;
    // The two writes above covered 2148 frames, so position 5 does not match. The refusal is read
    // from the request's result.
    const CSocketWriteRequest wrong(CFramePointer(CDataTraits::Raw(1), const_cast<char*>("x")), 1, &bands, 0, 5);
    socket->Write(wrong);
    EXPECT_EQ(wrong.result, kSocketParameterError);
    // Reading the pull face reads the inner logger's bytes.
    inner->readable = "hello";
    // Filled with zeros, so the five bytes read are followed by a terminator and can be compared
    // as a string.
    char out[8] = {};
    const CSocketReadRequest r(CFramePointer(CDataTraits::Raw(1), out), 8, &bands);
    socket->Read(r);
    // Eight frames were asked for and five were there: a short read reports what it got.
    EXPECT_EQ(r.done, 5);
    EXPECT_EQ(std::string(out), "hello");
    // Without an inner logger frames are accepted and dropped.
    CCountedPtr<CDataLoggerSocket> empty(new CDataLoggerSocket(CDataTraits::Raw(1), 3, nullptr, 0, 5, 0, -1, nullptr));
    const CSocketWriteRequest dropped(CFramePointer(CDataTraits::Raw(1), const_cast<char*>("xyz")), 3, &bands);
    // The full count comes back, so a writer runs on as if the frames had been logged.
    EXPECT_EQ(empty->Write(dropped), 3);
}

}  // namespace
