// The stream sockets over memory and descriptor streams of the CoreFoundation stand-in, with
// a write stream that takes nothing for a while on the driven clock.
#include "sockets/core/SocketResults.h"
#include "sockets/files/CCFStreamPullSocket.h"
#include "sockets/files/CCFStreamPushSocket.h"
#include "sockets/time/LXClockSimulation.h"

#include "core-foundation/CFStream.h"
#include "core-foundation/Simulation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

// Issues one synchronous read and returns the frames done with the result code. The request
// carries its own outputs, so done and result are read back from it after the call.
std::pair<Int64, int32_t> Read(CDataPullSocket& socket, void* out, Int64 count, Int64 position)
{
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(socket.GetDataTraits(), out), count, &bands, 0, position);
    socket.Read(r);
    return {r.done, r.result};
}

// Counterpart of Read for the push side. The const_cast is there because the frame pointer is
// built from a plain void pointer; callers pass string literals, so the socket must not write
// through it.
std::pair<Int64, int32_t> Write(CDataPushSocket& socket, const void* in, Int64 count, Int64 position,
                                LXTimeStamp deadline = LXTimeStamp::Forever())
{
    CSidebandList bands;
    const CSocketWriteRequest w(CFramePointer(socket.GetDataTraits(), const_cast<void*>(in)), count, &bands, 0,
                                position, deadline);
    socket.Write(w);
    return {w.done, w.result};
}

// Copies out what a memory write stream has collected so far. The property comes back owned by the
// caller, so the bytes go into the string before the data is released.
std::string Written(CFWriteStreamRef stream)
{
    CFDataRef data = static_cast<CFDataRef>(CFWriteStreamCopyProperty(stream, kCFStreamPropertyDataWritten));
    std::string out(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
    CFRelease(data);
    return out;
}

TEST(StreamSocketTest, ReadsInSequenceAndDropsPartialFrames)
{
    static const UInt8 bytes[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";  // 43 bytes + terminator
    CFReadStreamRef stream = CFReadStreamCreateWithBytesNoCopy(nullptr, bytes, 43, nullptr);
    CFReadStreamOpen(stream);
    {
        // Frames of 4 bytes, 10 of them, and the stream is to be closed with the socket. 43 bytes
        // hold 10 whole frames and 3 odd bytes.
        CCountedPtr<CCFStreamPullSocket> socket(new CCFStreamPullSocket(stream, 4, 10, true));
        EXPECT_EQ(socket->GetFrameCount(), 10);
        char out[64] = {};
        EXPECT_EQ(Read(*socket, out, 10, 0).first, 10);
        EXPECT_EQ(socket->GetPosition(), 10);
        // The socket stands at frame 10, so asking for frame 0 is refused rather than treated as a
        // seek.
        EXPECT_EQ(Read(*socket, out, 1, 0).second, kSocketParameterError);
        // 3 bytes are left: less than a frame, consumed and dropped.
        EXPECT_EQ(Read(*socket, out, 2, kInt64Unknown), std::make_pair(Int64{0}, kSocketEndOfStream));
        EXPECT_EQ(Read(*socket, out, 0, 10).first, 0);
    }
    // The socket is gone here, but the test still holds its own reference, so the stream can be
    // probed and must still be released.
    UInt8 probe[1];
    EXPECT_EQ(CFReadStreamRead(stream, probe, 1), -1) << "closed on destruction";
    CFRelease(stream);

    // 7 bytes for 2 frames of 4 bytes: 1 frame, the position advances by 1.
    CFReadStreamRef seven = CFReadStreamCreateWithBytesNoCopy(nullptr, bytes, 7, nullptr);
    CFReadStreamOpen(seven);
    CCountedPtr<CCFStreamPullSocket> socket(new CCFStreamPullSocket(seven, 4, kInt64Unknown, false));
    char out[8];
    // kInt64Unknown as the position reads from wherever the socket stands.
    EXPECT_EQ(Read(*socket, out, 2, kInt64Unknown).first, 1);
    EXPECT_EQ(socket->GetPosition(), 1);
    socket = nullptr;
    // 0 is end of stream where a closed stream gave -1 above. It also shows that the 3 odd bytes
    // were taken out of the stream by the socket.
    EXPECT_EQ(CFReadStreamRead(seven, probe, 1), 0) << "left open";
    CFRelease(seven);
}

TEST(StreamSocketTest, WritesThroughADescriptorPair)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    CFWriteStreamRef out = nullptr;
    CFReadStreamRef in = nullptr;
    // A pipe has one direction per descriptor, so each call asks for one stream and passes null
    // for the other: fds[1] writes, fds[0] reads.
    CFStreamCreatePairWithSocket(nullptr, fds[1], nullptr, &out);
    CFStreamCreatePairWithSocket(nullptr, fds[0], &in, nullptr);
    CFWriteStreamOpen(out);
    CFReadStreamOpen(in);
    {
        CCountedPtr<CCFStreamPushSocket> push(new CCFStreamPushSocket(out, 2, true));
        CCountedPtr<CCFStreamPullSocket> pull(new CCFStreamPullSocket(in, 2, kInt64Unknown, true));
        EXPECT_EQ(Write(*push, "abcdef", 3, 0).first, 3);
        // Three frames are already written, so position 0 is stale. The refused "gh" must not
        // reach the pipe, which the final comparison with "abcdef" confirms.
        EXPECT_EQ(Write(*push, "gh", 1, 0).second, kSocketParameterError);
        ::close(fds[1]);
        // Zero-filled, so the 6 bytes received are followed by a terminator. The write end is
        // closed before the read, as the pipe would otherwise never report its end and a request
        // for 4 frames could wait forever on the 3 sent.
        char got[8] = {};
        EXPECT_EQ(Read(*pull, got, 4, 0), std::make_pair(Int64{3}, kSocketEndOfStream));
        EXPECT_EQ(std::string(got), "abcdef");
    }
    ::close(fds[0]);
    CFRelease(out);
    CFRelease(in);
}

// The retry waits move the driven clock instead of real time, so the test can measure them exactly
// and still finish at once.
TEST(StreamSocketTest, ZeroByteWritesAreRetriedUntilTheDeadline)
{
    LXClockSimulation::StDrivenClock clock;
    CFWriteStreamRef stream = CFWriteStreamCreateWithAllocatedBuffers(nullptr, nullptr);
    CFWriteStreamOpen(stream);
    {  // the socket closes the stream when it goes, so it goes first
        CCountedPtr<CCFStreamPushSocket> socket(new CCFStreamPushSocket(stream, 2, true));

        // Three refusals, then the stream takes everything: 30 ms of retries.
        CFSimulation::acceptNothingOnWrite(stream, 3);
        EXPECT_EQ(Write(*socket, "abcd", 2, kInt64Unknown), std::make_pair(Int64{2}, 0));
        // Three refusals cost 30 ms, which is 10 ms for each retry.
        EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 30'000'000);
        EXPECT_EQ(Written(stream), "abcd");

        // A stream that never takes anything: one second without a deadline, then an I/O error.
        CFSimulation::acceptNothingOnWrite(stream, 1'000'000);
        const int64_t before = LXClockSimulation::sleptNanoseconds();
        // Position 2 is valid because the first write advanced the socket by two frames. At 10 ms
        // a retry, a million refusals far outlast the one-second limit.
        EXPECT_EQ(Write(*socket, "efgh", 2, 2), std::make_pair(Int64{0}, kSocketIOError));
        EXPECT_EQ(LXClockSimulation::sleptNanoseconds() - before, 1'000'000'000);
        // A write that got nothing through leaves the position alone, so the next call can use
        // position 2 again.
        EXPECT_EQ(socket->GetPosition(), 2);

        // With a deadline 50 ms away, the retries stop there.
        const int64_t start = LXClockSimulation::sleptNanoseconds();
        // A deadline is an absolute stamp, so it is built from the driven clock's current time and
        // not from the 50 ms alone.
        const LXTimeStamp deadline{LXTimeStamp::Now().nanoseconds + 50'000'000};
        EXPECT_EQ(Write(*socket, "efgh", 2, 2, deadline).second, kSocketIOError);
        EXPECT_EQ(LXClockSimulation::sleptNanoseconds() - start, 50'000'000);
    }
    CFRelease(stream);
}

}  // namespace
