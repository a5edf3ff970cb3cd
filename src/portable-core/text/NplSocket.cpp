#include "portable-core/text/NplSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>

bool NplSocket_SetNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool NplSocket_MakeIPv4Address(const char* address, int port, sockaddr_in* record)
{
    if (!address || !record)
        return false;
    std::memset(record, 0, sizeof *record);
    record->sin_family = AF_INET;
    record->sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, address, &record->sin_addr) == 1;
}
