// The stdio, endless stdio and descriptor sockets over real files in a temporary folder.
#include "sockets/core/SocketResults.h"
#include "sockets/files/CAbstractManualValve.h"
#include "sockets/files/CDataFILESocketEndless.h"
#include "sockets/files/CDataFileSocket.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Gives each test a temporary folder of its own and removes it with its content afterwards, so
// tests can reuse names without meeting each other's files.
class FileSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters with the unique name, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/filesockets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const char* name) const { return dir + "/" + name; }
    std::string WriteFile(const char* name, const std::string& bytes) const
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it. Whoever opens the returned path therefore finds all the bytes.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string dir;
};

// Reads count frames at position into out; returns the request's done count and result.
template <class Socket>
std::pair<Int64, int32_t> ReadAt(Socket& socket, void* out, Int64 count, Int64 position, Int64* positionSeen = nullptr)
{
    // The request keeps a pointer to this list, so the list is declared first and outlives it.
    CSidebandList bands;
    // The base class is named because a socket that both reads and writes inherits GetDataTraits
    // from two sides, and an unqualified call would be ambiguous.
    const CSocketReadRequest r(CFramePointer(socket.CDataPullSocket::GetDataTraits(), out), count, &bands, 0,
                               position);
    socket.Read(r);
    // The socket may change the position in the request; the endless socket stores the wrapped one
    // there.
    if (positionSeen != nullptr)
        *positionSeen = r.position;
    return {r.done, r.result};
}

template <class Socket>
std::pair<Int64, int32_t> WriteAt(Socket& socket, const void* in, Int64 count, Int64 position)
{
    CSidebandList bands;
    // The frame pointer takes a plain void*, so const is cast away; the data is only a source
    // here.
    const CSocketWriteRequest w(CFramePointer(socket.CDataPushSocket::GetDataTraits(), const_cast<void*>(in)), count,
                                &bands, 0, position);
    socket.Write(w);
    return {w.done, w.result};
}

TEST_F(FileSocketTest, StdioSocketCountsWholeFramesAndReadsAtPositions)
{
    const std::string path = WriteFile("ten", "0123456789");
    auto socket = CDataFILESocket::Make(path.c_str(), "rb", 4, false);
    ASSERT_TRUE(socket);
    // Ten bytes hold two whole 4-byte frames; the last two bytes count for nothing.
    EXPECT_EQ(socket->CDataPullSocket::GetFrameCount(), 2);
    char out[12] = {};
    // Three frames are asked for from frame 1 and only bytes 4 to 7 form a whole one, so the
    // request ends with done 1 and the end-of-stream result. The buffer has room for all three.
    const auto [done, result] = ReadAt(*socket, out, 3, 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(result, kSocketEndOfStream);
    EXPECT_EQ(std::string(out, 4), "4567");
    // A failed seek fails the request with a parameter error.
    EXPECT_EQ(ReadAt(*socket, out, 1, -5).second, kSocketParameterError);
    // Tell counts in whole frames, and the failed seek has not moved the stream from where the
    // read left it.
    EXPECT_EQ(socket->Tell(), 2);
}

TEST_F(FileSocketTest, OpenModesKeepCreateAndAppend)
{
    const std::string kept = WriteFile("kept", "abcd");
    {
        // This mode keeps the existing bytes and still allows writing in the middle: two bytes at
        // position 1 turn abcd into aXYd. The block releases the socket before the file is read
        // back, so nothing is left waiting in its stdio buffer.
        auto socket = CDataFILESocket::Make(kept.c_str(), "$LOG", 1, true);
        ASSERT_TRUE(socket);
        EXPECT_EQ(socket->CDataPullSocket::GetFrameCount(), 4);
        EXPECT_EQ(WriteAt(*socket, "XY", 2, 1).first, 2);
    }
    EXPECT_EQ(ReadFile(kept), "aXYd");
    const std::string created = Path("created");
    // The same mode creates a file that does not exist yet.
    ASSERT_TRUE(CDataFILESocket::Make(created.c_str(), "$LOG", 1, false));
    EXPECT_TRUE(std::filesystem::exists(created));
    {
        // With no mode given, a write without a position lands at the end of the kept content.
        auto socket = CDataFILESocket::Make(kept.c_str(), nullptr, 1, false);
        ASSERT_TRUE(socket);
        WriteAt(*socket, "!", 1, kInt64Unknown);
    }
    EXPECT_EQ(ReadFile(kept), "aXYd!");
    // Make turns a failed open into an empty pointer, whereas the constructor throws the error as
    // an int32_t.
    EXPECT_FALSE(CDataFILESocket::Make(Path("no/such/file").c_str(), "rb", 1, false));
    EXPECT_THROW(CDataFILESocket(Path("no/such/file").c_str(), "rb", 1, false), int32_t);
    // The cast selects the FILE* constructor; a bare nullptr could also mean a path.
    EXPECT_THROW(CDataFILESocket(static_cast<FILE*>(nullptr), false, 1, false), int32_t);
    EXPECT_TRUE(CDataFILESocket::Rename(kept.c_str(), Path("renamed").c_str()));
    EXPECT_TRUE(CDataFILESocket::Remove(Path("renamed").c_str()));
    EXPECT_FALSE(CDataFILESocket::Remove(Path("renamed").c_str()));
}

TEST_F(FileSocketTest, EndlessSocketWrapsPositionedReads)
{
    std::string bytes;
    // Each byte's value equals its position, so a byte that was read tells where it came from. The
    // values go up to 199, hence the unsigned char buffers below.
    for (int i = 0; i < 200; ++i)
        bytes += static_cast<char>(i);
    FILE* file = std::fopen(WriteFile("loop", bytes).c_str(), "rb");
    // The last argument is the loop length, 100 frames, which is half of the file.
    CCountedPtr<CDataFILESocketEndless> socket(new CDataFILESocketEndless(file, true, 1, false, 100));
    EXPECT_EQ(socket->CDataPullSocket::GetFrameCount(), kInt64Unknown);
    unsigned char out = 0;
    Int64 seen = 0;
    // 250 wraps to 50. A wrap at the file's 200 bytes would give 50 too, so this read alone does
    // not show which length is used.
    EXPECT_EQ(ReadAt(*socket, &out, 1, 250, &seen).first, 1);
    EXPECT_EQ(out, 50);
    EXPECT_EQ(seen, 50);
    // Negative positions are not wrapped upwards but refused.
    EXPECT_EQ(ReadAt(*socket, &out, 1, -250).second, kSocketParameterError);
    // Without a position the read is not wrapped: at the end of the file it is short.
    unsigned char rest[300];
    ASSERT_EQ(ReadAt(*socket, rest, 1, 199, &seen).first, 1);
    // This tells the two lengths apart: 199 wraps to 99 with a loop of 100, but would stay 199
    // with the file's length.
    EXPECT_EQ(seen, 99);
    // The read before left the stream at byte 100, so 100 of the file's 200 bytes remain for the
    // 300 asked for.
    EXPECT_EQ(ReadAt(*socket, rest, 300, kInt64Unknown), std::make_pair(Int64{100}, kSocketEndOfStream));
}

TEST_F(FileSocketTest, DescriptorSocketsMoveWholeFrames)
{
    const std::string path = WriteFile("six", "abcdef");
    auto descriptor = CCountedPtr<CPOSIXFileDescriptor>(new CPOSIXFileDescriptor(path.c_str(), O_RDWR, 0));
    ASSERT_TRUE(descriptor->IsValid());
    // Both directions share one descriptor, so closing it further down disables reading and
    // writing together.
    CCountedPtr<CDataFileSocket> socket(new CDataFileSocket(descriptor, descriptor, 2));
    EXPECT_EQ(socket->CDataPullSocket::GetFrameCount(), 3);
    char out[8] = {};
    EXPECT_EQ(ReadAt(*socket, out, 4, 0), std::make_pair(Int64{3}, kSocketEndOfStream));
    // Frame 1 of 2-byte frames is bytes 2 and 3, so cd becomes XY. The file can be read back at
    // once, since a descriptor has no buffer of its own that needs a flush.
    EXPECT_EQ(WriteAt(*socket, "XY", 1, 1).first, 1);
    EXPECT_EQ(ReadFile(path), "abXYef");
    // A 7-byte file of 4-byte frames holds one whole frame.
    const std::string seven = WriteFile("seven", "1234567");
    CCountedPtr<CDataFilePullSocket> pull(
        new CDataFilePullSocket(CCountedPtr<CPOSIXFileDescriptor>(new CPOSIXFileDescriptor(seven.c_str(), O_RDONLY, 0)), 4));
    EXPECT_EQ(ReadAt(*pull, out, 2, kInt64Unknown).first, 1);

    CRelayBuffer text;
    // The cast picks the pull side's description, as the socket has a push side as well.
    static_cast<const CDataPullSocket&>(*socket).GetDescription(text);
    EXPECT_EQ(std::string(text.GetText()), "[FileFD:" + std::to_string(descriptor->GetFD()) + "]");

    // A write that fails (a read-only descriptor) reports 0 frames; a closed descriptor fails
    // every request with a parameter error.
    CCountedPtr<CDataFilePushSocket> push(
        new CDataFilePushSocket(CCountedPtr<CPOSIXFileDescriptor>(new CPOSIXFileDescriptor(seven.c_str(), O_RDONLY, 0)), 1));
    EXPECT_EQ(WriteAt(*push, "z", 1, 0), std::make_pair(Int64{0}, kSocketIOError));
    // The socket still holds the descriptor object, which is now invalid. Requests therefore fail
    // cleanly instead of reaching a number the system may have given to another file.
    descriptor->ForceClose();
    EXPECT_FALSE(descriptor->IsValid());
    EXPECT_EQ(ReadAt(*socket, out, 1, 0), std::make_pair(Int64{0}, kSocketParameterError));
    EXPECT_EQ(WriteAt(*socket, "zz", 1, 0), std::make_pair(Int64{0}, kSocketParameterError));
    EXPECT_EQ(socket->CDataPullSocket::GetFrameCount(), 0);
}

TEST_F(FileSocketTest, StealFDHandsOverOnlyOwnedDescriptors)
{
    const std::string path = WriteFile("steal", "x");
    const int fd = ::open(path.c_str(), O_RDONLY);
    auto unowned = CPOSIXFileDescriptor::MakeUnowned(fd);
    // Stealing from an unowned wrapper yields -1 and leaves the wrapper as it was, because it has
    // no ownership to give away.
    EXPECT_EQ(unowned->StealFD(), -1);
    EXPECT_EQ(unowned->GetFD(), fd);
    // Dropping the last reference destroys the wrapper. F_GETFD fails on a closed descriptor, so a
    // result of 0 or more proves that fd is still open.
    unowned = nullptr;
    EXPECT_GE(::fcntl(fd, F_GETFD), 0) << "an unowned descriptor stays open";
    CCountedPtr<CPOSIXFileDescriptor> owned(new CPOSIXFileDescriptor(path.c_str(), O_RDONLY, 0));
    const int stolen = owned->StealFD();
    EXPECT_GE(stolen, 0);
    // After the theft the wrapper is invalid, so its destructor has nothing to close and the
    // caller must close the number itself.
    EXPECT_FALSE(owned->IsValid());
    owned = nullptr;
    EXPECT_GE(::fcntl(stolen, F_GETFD), 0) << "a stolen descriptor belongs to the caller";
    ::close(stolen);
    ::close(fd);
    CRelayBuffer text;
    CPOSIXFileDescriptor(Path("missing").c_str(), O_RDONLY, 0).GetDescription(text);
    EXPECT_STREQ(text.GetText(), "FD:<Invalid>");
}

// The valve interface is abstract and counted once, through the shared counted base.
class CountedTestValve : public CAbstractManualValve {
public:
    // The counter is borrowed and written in the destructor, so it must outlive the valve.
    explicit CountedTestValve(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedTestValve() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(ManualValve, AbstractCountedInterface)
{
    static_assert(std::is_abstract_v<CAbstractManualValve>);
    static_assert(std::is_base_of_v<CCountedObject, CAbstractManualValve>);
    int destroyed = 0;
    {
        CCountedPtr<CAbstractManualValve> valve(new CountedTestValve(&destroyed));
        // A second counted pointer is made from the raw pointer. That works only because the count
        // lives in the object: both pointers share it, giving 2. With a count per pointer family
        // the valve would be destroyed twice.
        const CCountedPtr<CCountedObject> counted(valve.get());
        EXPECT_EQ(valve->rc_GetRefCount(), 2u);
    }
    // Both pointers are gone with the block, and the object was destroyed once, through a pointer
    // to its base.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
