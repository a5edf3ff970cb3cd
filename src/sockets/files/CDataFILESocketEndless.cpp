/*
 * Wraps a given read position into the loop: 1050 at length 1000 reads from 50.
 */
#include "sockets/files/CDataFILESocketEndless.h"

Int64 CDataFILESocketEndless::DoRead(const CSocketReadRequest& request)
{
    if (m_loopLength > 0 && request.position != kInt64Unknown)
        request.position = request.position % m_loopLength;
    return CDataFILESocket::DoRead(request);
}
