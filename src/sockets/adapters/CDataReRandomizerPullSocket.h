// Turns sequential requests into positioned ones: every transfer passed on carries an explicit
// position, the request's own when it has one (the socket then continues from it), else the
// socket's running position.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"

class CDataReRandomizerPullSocket : public CDataForwardPullSocket {
public:
    // A null target throws 0x80004003.
    explicit CDataReRandomizerPullSocket(const CCountedPtr<CDataPullSocket>& target, Int64 position = 0)
        : CDataForwardPullSocket(target), m_position(position) {}

    // Null is refused (false).
    bool ChangeDataSource(const CCountedPtr<CDataPullSocket>& source) override
    {
        return source && CDataForwardPullSocket::ChangeDataSource(source);
    }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    Int64 m_position;
};

class CDataReRandomizerPushSocket : public CDataForwardPushSocket {
public:
    // A null target throws 0x80004003.
    explicit CDataReRandomizerPushSocket(const CCountedPtr<CDataPushSocket>& target, Int64 position = 0)
        : CDataForwardPushSocket(target), m_position(position) {}

    // Null is refused (false).
    bool ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination) override
    {
        return destination && CDataForwardPushSocket::ChangeDataDestination(destination);
    }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;

private:
    Int64 m_position;
};
