// Two small socket helpers of the portable core.
//
// Threads: any thread; no state.
#pragma once

#include <netinet/in.h>

extern "C" {
// Adds O_NONBLOCK to the descriptor's status flags; true when the flags were written.
bool NplSocket_SetNonBlocking(int socket);
// Zeroes the record, sets the IPv4 family and the port (network byte order) and parses
// the dotted-decimal address. True exactly when the text is a valid dotted IPv4 address;
// false for a null text or record. Host names are not resolved.
bool NplSocket_MakeIPv4Address(const char* address, int port, sockaddr_in* record);
}
