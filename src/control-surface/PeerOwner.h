// The user that owns the other end of a local TCP connection. On one machine the peer's socket
// is in the kernel's socket table: it is found by the connection's addresses and ports
// (sock_diag), and its owner is the user that created it.
#pragma once

#include <sys/types.h>

// The owner of the socket at the other end of the connected TCP socket fd, when that socket is
// on this machine; false when it cannot be found (another machine, or the table cannot be read)
// or no longer belongs to anyone (the peer has closed it, or it is only a half-open request).
bool NWSPeerOwner(int fd, uid_t& owner);
