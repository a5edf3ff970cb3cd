// The network monitor: the interface order, one signal per kernel address message carried over
// a socket pair, none while stopped, set-up failures retried, and (where the test may create
// network interfaces) a real address change in a private network namespace.
#include "TestSupport.h"

#include "qt-core/Components/NVQTNetworkMonitor.h"
#include "qt-core/Components/NVQTNetworkMonitorLinuxImp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to posix_spawn below so that the
// child test process gets the same environment as this one.
extern char** environ;

namespace {

// The statics make one application object on the first call and share it between the tests of this
// process. QCoreApplication keeps references to argc and argv, so they must live as long as it
// does; locals would dangle.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "qt-core-network-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Serves a fixed list and does nothing on start and stop, so the order the monitor gives can be
// checked apart from the interfaces of the host.
class FakeImp : public NVQTNetworkMonitorImp {
public:
    explicit FakeImp(QList<NetInterface> list) : mList(std::move(list)) {}
    void start() override {}
    void stop() override {}
    QList<NetInterface> collectNetInterfaces() const override { return mList; }

private:
    QList<NetInterface> mList;
};

NetInterface entry(const char* name, const char* displayName, const char* address) {
    NetInterface item;
    item.name = QString::fromLatin1(name);
    item.displayName = QString::fromLatin1(displayName);
    item.address = QHostAddress(QString::fromLatin1(address));
    return item;
}

// The two entries with "virtual" in their display name, in whatever case, come last. Among the
// others, names beginning with "en" in either case precede awdl0 and bridge0. Within a group names
// compare by character code: "En2" stands before "en0" because 'E' sorts before 'e'; ignoring case
// would put it after en1.
TEST(NetworkMonitor, SortsRealInterfacesBeforeVirtualOnesThenEthernetNamesThenByName) {
    application();
    const QList<NetInterface> injected = {
        entry("vnic0", "Parallels Virtual Adapter", "10.0.0.9"),
        entry("bridge0", "Bridge", "10.0.0.5"),
        entry("en1", "Ethernet", "10.0.0.2"),
        entry("awdl0", "AWDL", "10.0.0.6"),
        entry("en0", "Wi-Fi", "10.0.0.1"),
        entry("utun0", "VIRTual tunnel", "10.0.0.8"),
        entry("En2", "Thunderbolt", "10.0.0.3"),
        entry("en0", "Wi-Fi", "10.0.0.7"),  // equal to the other en0: keeps its place after it
    };
    NVQTNetworkMonitor monitor(std::make_unique<FakeImp>(injected), nullptr);
    std::vector<std::string> order;
    for (const NetInterface& item : monitor.collectNetInterfaces())
        order.push_back((item.name + QLatin1Char(' ') + item.address.toString()).toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"En2 10.0.0.3", "en0 10.0.0.1", "en0 10.0.0.7", "en1 10.0.0.2",
                                               "awdl0 10.0.0.6", "bridge0 10.0.0.5", "utun0 10.0.0.8",
                                               "vnic0 10.0.0.9"}));
}

// One kernel address message: header, ifaddrmsg and an IFA_LOCAL attribute.
std::vector<char> addressMessage(uint16_t type, uint32_t ipv4, uint32_t index) {
    // Worked sizes: ifaddrmsg takes 8 bytes and the attribute 4 of header plus 4 of address, so
    // the payload is 16. With the 16-byte netlink header the message is 32 bytes.
    const size_t payload = NLMSG_ALIGN(sizeof(ifaddrmsg)) + RTA_SPACE(sizeof(uint32_t));
    // Sized with NLMSG_SPACE, which includes the tail padding, so that messages put one after
    // another in a datagram each begin at an aligned offset.
    std::vector<char> bytes(NLMSG_SPACE(payload), 0);
    auto* header = reinterpret_cast<nlmsghdr*>(bytes.data());
    header->nlmsg_len = NLMSG_LENGTH(payload);
    header->nlmsg_type = type;
    auto* body = static_cast<ifaddrmsg*>(NLMSG_DATA(header));
    body->ifa_family = AF_INET;
    body->ifa_prefixlen = 24;
    body->ifa_scope = RT_SCOPE_UNIVERSE;
    body->ifa_index = index;
    // The attribute begins at the aligned end of ifaddrmsg, which is where a reader using the
    // IFA_RTA macro looks for it.
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(body) + NLMSG_ALIGN(sizeof(ifaddrmsg)));
    attribute->rta_type = IFA_LOCAL;
    attribute->rta_len = RTA_LENGTH(sizeof(uint32_t));
    // Netlink carries addresses in network byte order: 0x0A000001 becomes the bytes 10, 0, 0, 1.
    const uint32_t address = htonl(ipv4);
    std::memcpy(RTA_DATA(attribute), &address, sizeof address);
    return bytes;
}

// Puts a local socket pair where the kernel's netlink socket would be: the implementation reads
// mPair[0] and the test writes to mPair[1].
class NetworkMonitorSocket : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        // Datagram sockets keep message boundaries as netlink does, and the non-blocking flag
        // makes a read from an empty socket return instead of hanging the event loop.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, mPair), 0);
    }
    void TearDown() override {
        // The monitor goes first because its opener captures this fixture and its implementation
        // owns the other end of the pair.
        mMonitor.reset();
        close(mPair[1]);
    }
    // Builds a monitor whose opener fails the given number of times and then hands out mPair[0].
    // Each call is counted in mOpens, which lets a test tell a retry from a socket that was kept.
    void make(int failures) {
        mFailures = failures;
        auto imp = std::make_unique<NVQTNetworkMonitorLinuxImp>([this](std::string& failure) {
            ++mOpens;
            if (mFailures > 0) {
                --mFailures;
                failure = "socket: failed";
                return -1;
            }
            return mPair[0];  // the imp closes it
        });
        mMonitor = std::make_unique<NVQTNetworkMonitor>(std::move(imp), nullptr);
        // Attached before the test calls start(), so no signal can be missed.
        mSpy = std::make_unique<QSignalSpy>(mMonitor.get(), &NVQTNetworkMonitor::networkConfigurationChanged);
    }
    // Sends the messages as one datagram and lets the event loop read it.
    void send(std::initializer_list<std::vector<char>> messages) {
        std::vector<char> datagram;
        for (const auto& message : messages) datagram.insert(datagram.end(), message.begin(), message.end());
        // The leading :: is needed because this member function hides the system call of the same
        // name.
        ASSERT_EQ(::send(mPair[1], datagram.data(), datagram.size(), 0), ssize_t(datagram.size()));
        QCoreApplication::processEvents();
    }

    int mPair[2] = {-1, -1};
    int mFailures = 0;
    int mOpens = 0;
    std::unique_ptr<NVQTNetworkMonitor> mMonitor;
    std::unique_ptr<QSignalSpy> mSpy;
};

TEST_F(NetworkMonitorSocket, OneSignalPerAddressMessageAndNoneWhileStopped) {
    make(0);
    // This message waits unread in the socket when start() runs. The count of 1 after the next
    // message shows that it is dropped, not reported late.
    send({addressMessage(RTM_NEWADDR, 0x0A000001, 2)});
    EXPECT_EQ(mSpy->count(), 0) << "idle until started";
    mMonitor->start();
    // A second start must have no effect: the opener runs once and the next message still gives
    // one signal.
    mMonitor->start();
    EXPECT_EQ(mOpens, 1);
    send({addressMessage(RTM_NEWADDR, 0x0A000002, 2)});
    EXPECT_EQ(mSpy->count(), 1);
    // Two messages in one datagram give two signals, taking the count from 1 to 3, so the reader
    // must walk the whole buffer and not stop at the first header.
    send({addressMessage(RTM_DELADDR, 0x0A000002, 2), addressMessage(RTM_NEWADDR, 0x0A000003, 3)});
    EXPECT_EQ(mSpy->count(), 3);
    // The body is the same as in an address message, so the header's type alone has to rule it
    // out.
    send({addressMessage(RTM_NEWLINK, 0, 3)});
    EXPECT_EQ(mSpy->count(), 3) << "not an address message";

    mMonitor->stop();
    send({addressMessage(RTM_DELADDR, 0x0A000003, 3)});
    EXPECT_EQ(mSpy->count(), 3);
    mMonitor->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(mSpy->count(), 3) << "what happened while stopped is not reported later";
    EXPECT_EQ(mOpens, 1) << "the socket is kept across stop and start";
    send({addressMessage(RTM_NEWADDR, 0x0A000004, 3)});
    EXPECT_EQ(mSpy->count(), 4);
}

TEST_F(NetworkMonitorSocket, FailedSetUpIsLoggedAndRetriedAfterStopAndStart) {
    make(1);
    {
        QtCoreTest::LogCapture log;
        mMonitor->start();
        EXPECT_TRUE(log.Contains("raisen exception 'socket: failed' when starting SystemConfiguration bowels"));
    }
    // The monitor counts as started even though its set-up failed, so another start() does
    // nothing. Only stop() followed by start() reaches the opener again.
    mMonitor->start();
    EXPECT_EQ(mOpens, 1) << "still started: no second attempt";
    mMonitor->stop();
    mMonitor->start();
    EXPECT_EQ(mOpens, 2);
    // Shows that the second attempt gave a working monitor and not merely another call of the
    // opener.
    send({addressMessage(RTM_NEWADDR, 0x0A000001, 2)});
    EXPECT_EQ(mSpy->count(), 1);
}

TEST(NetworkMonitor, ListsNoLoopBackAndOnlyIPv4) {
    application();
    NVQTNetworkMonitor monitor;
    // Runs on whatever interfaces the host has; with none, the loop body is not entered and the
    // test passes.
    for (const NetInterface& item : monitor.collectNetInterfaces()) {
        EXPECT_EQ(item.address.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(item.address.isLoopback());
    }
}

// Runs in a child process of the test below, inside a network namespace of its own.
TEST(NetworkMonitorNamespace, DISABLED_AddressOnPrivateInterface) {
    // Creating a network namespace needs privileges that an ordinary user or a container may lack.
    // It must come before the application and the monitor, so that their sockets belong to the new
    // namespace; the ip commands started below inherit it too.
    if (unshare(CLONE_NEWNET) != 0) {
        std::printf("SKIP: cannot create a network namespace: %s\n", std::strerror(errno));
        // Exit code 77 tells the parent test to skip. GTEST_SKIP here would end the process with
        // 0, which the parent takes as a pass.
        std::exit(77);
    }
    // A dummy interface where the kernel has the module, else a pair of virtual Ethernet ends.
    const char* name = "d0";
    if (std::system("ip link add d0 type dummy 2>/dev/null && ip link set d0 up") != 0) {
        name = "v0";
        if (std::system("ip link add v0 type veth peer name v1 && ip link set v1 up && ip link set v0 up") != 0) {
            std::printf("SKIP: cannot create a dummy or veth interface with ip\n");
            std::exit(77);
        }
    }
    application();
    NVQTNetworkMonitor monitor;
    QSignalSpy spy(&monitor, &NVQTNetworkMonitor::networkConfigurationChanged);
    monitor.start();
    QCoreApplication::processEvents();
    ASSERT_EQ(std::system((std::string("ip addr add 10.77.1.2/24 dev ") + name).c_str()), 0);
    // The kernel queued its message before ip returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    bool listed = false;
    for (const NetInterface& item : monitor.collectNetInterfaces())
        listed |= item.name == QLatin1String(name) && item.address == QHostAddress(QStringLiteral("10.77.1.2"));
    EXPECT_TRUE(listed);
    // After the stop, removing the address must leave the count at 1.
    monitor.stop();
    ASSERT_EQ(std::system((std::string("ip addr del 10.77.1.2/24 dev ") + name).c_str()), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// Runs the disabled test above by starting this same program again, so the change of namespace
// stays in the child and the other tests keep the host's network.
TEST(NetworkMonitorNamespace, RealAddressChangeGivesOneSignal) {
    char program[4096];
    // readlink adds no terminator, so one byte is held back for the one written below.
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    ASSERT_GT(n, 0);
    program[n] = '\0';
    const std::string output = QtCoreTest::Root() + "/netns.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened on the file first and then copied to 2, so both
    // output streams of the child land in it.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char filter[] = "--gtest_filter=NetworkMonitorNamespace.DISABLED_AddressOnPrivateInterface";
    // Without this flag the filter would select the test, but its DISABLED_ prefix would still
    // keep it from running.
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {program, filter, disabled, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    // False when a signal ended the child; WEXITSTATUS has a meaning only after this check.
    ASSERT_TRUE(WIFEXITED(status)) << text.str();
    if (WEXITSTATUS(status) == 77) {
        const std::string reason = text.str();
        GTEST_SKIP() << reason.substr(0, reason.find('\n'));
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.str();
}

}  // namespace
