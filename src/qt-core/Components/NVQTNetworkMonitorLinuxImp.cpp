/*
 * Turns the kernel's address messages into change signals. start obtains a socket from the opener,
 * puts a notifier on it and throws away what is already queued; from then on the event loop calls
 * readMessages when data is waiting. mStarted records what the caller asked for, while a null
 * mNotifier means that no socket has been set up yet.
 */
#include "qt-core/Components/NVQTNetworkMonitorLinuxImp.h"

#include "qt-core/Components/NVQTLog.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

NPL_DBG_MODULE("NVQTNetworkMonitorLinuxImp");

NVQTNetworkMonitorLinuxImp::NVQTNetworkMonitorLinuxImp(SocketOpener opener)
    : mOpener(opener ? std::move(opener) : SocketOpener(&NVQTNetworkMonitorLinuxImp::OpenRouteSocket)) {}

NVQTNetworkMonitorLinuxImp::~NVQTNetworkMonitorLinuxImp() {
    // The notifier goes first, so that it never watches a closed descriptor.
    delete mNotifier;
    if (mSocket >= 0) close(mSocket);
}

int NVQTNetworkMonitorLinuxImp::OpenRouteSocket(std::string& failure) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        failure = "socket: failed";
        return -1;
    }
    // The zeroed nl_pid leaves it to the kernel to assign the socket a unique address.
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        failure = "bind: failed";
        // The caller gets only -1, so the descriptor has to be closed here.
        close(fd);
        return -1;
    }
    return fd;
}

void NVQTNetworkMonitorLinuxImp::start() {
    if (mStarted) return;
    // Set before the socket is opened: after a failure, another start does nothing until stop has
    // cleared the flag.
    mStarted = true;
    if (mNotifier == nullptr) {
        std::string failure;
        mSocket = mOpener(failure);
        if (mSocket < 0) {
            NVQT_LOG("raisen exception '%s' when starting SystemConfiguration bowels", failure.c_str());
            return;
        }
        mNotifier = new QSocketNotifier(qintptr(mSocket), QSocketNotifier::Read);
        QObject::connect(mNotifier, &QSocketNotifier::activated, this, [this] { readMessages(); });
    }
    // Changes made while stopped are not reported.
    char buffer[8192];
    // Messages queue up in the socket while the notifier is off and would be signalled as soon as
    // it is enabled. MSG_DONTWAIT ends the loop on an empty queue instead of blocking the thread.
    while (recv(mSocket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    mNotifier->setEnabled(true);
}

void NVQTNetworkMonitorLinuxImp::stop() {
    if (!mStarted) return;
    mStarted = false;
    // The notifier is null here when the set-up failed.
    if (mNotifier) mNotifier->setEnabled(false);
}

void NVQTNetworkMonitorLinuxImp::readMessages() {
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length =
            recvfrom(mSocket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR) continue;
            // The kernel dropped messages: something changed, how often is unknown.
            if (errno == ENOBUFS && mStarted) Q_EMIT networkConfigurationChanged();
            // Normally the queue is just empty; the notifier calls again when more arrives.
            return;
        }
        if (length == 0) return;
        // Only the kernel speaks on a routing socket; other senders are ignored.
        if (fromLength >= sizeof(sa_family_t) && from.nl_family == AF_NETLINK && from.nl_pid != 0) continue;
        // NLMSG_NEXT lowers remaining by each message's aligned length, so a datagram with one
        // RTM_DELADDR and one RTM_NEWADDR gives two signals.
        int remaining = int(length);
        for (const nlmsghdr* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            // mStarted is tested per message because a connected slot may call stop during the
            // loop.
            if ((message->nlmsg_type == RTM_NEWADDR || message->nlmsg_type == RTM_DELADDR) && mStarted)
                Q_EMIT networkConfigurationChanged();
        }
    }
}
