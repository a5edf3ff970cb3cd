#include "control-surface/PeerOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// The kernel's state number of a request socket (not in the user headers' TCP_* list).
constexpr uint8_t kTcpNewSynRecv = 12;

// Fills one end of a socket identity from an address of the given family.
void putEnd(const sockaddr_storage& address, __be16& port, __be32* bytes)
{
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        port = in.sin_port;
        std::memcpy(bytes, &in.sin_addr, sizeof in.sin_addr);
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        port = in6.sin6_port;
        std::memcpy(bytes, &in6.sin6_addr, sizeof in6.sin6_addr);
    }
}

} // namespace

bool NWSPeerOwner(int fd, uid_t& owner)
{
    sockaddr_storage local{}, remote{};
    socklen_t localLength = sizeof local, remoteLength = sizeof remote;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
        local.ss_family != remote.ss_family || (local.ss_family != AF_INET && local.ss_family != AF_INET6))
        return false;

    // The peer's socket: its source is this connection's remote end, its destination ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = uint8_t(local.ss_family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    putEnd(remote, query.request.id.idiag_sport, query.request.id.idiag_src);
    putEnd(local, query.request.id.idiag_dport, query.request.id.idiag_dst);
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return false;
    const timeval timeout{1, 0};
    ::setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (::sendto(diag, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof query)) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t length = ::recv(diag, answer, sizeof answer, 0);
        int remaining = int(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); length > 0 && NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                break;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            if (socket->id.idiag_sport != query.request.id.idiag_sport ||
                socket->id.idiag_dport != query.request.id.idiag_dport)
                continue;
            // A peer that has closed leaves a time-wait entry, a half-open one a request entry, and
            // an orphan (closed, not yet gone) no inode: the kernel reports uid 0 for all of them,
            // not who made the socket. Such a peer has no owner to go by.
            found = socket->idiag_state != TCP_TIME_WAIT && socket->idiag_state != TCP_SYN_RECV &&
                    socket->idiag_state != kTcpNewSynRecv && socket->idiag_inode != 0;
            if (found)
                owner = socket->idiag_uid;
            break;
        }
    }
    ::close(diag);
    return found;
}
