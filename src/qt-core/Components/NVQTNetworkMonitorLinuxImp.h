// The Linux half of the network monitor: a NETLINK_ROUTE socket subscribed to the kernel's IPv4
// address messages, read through a socket notifier on the thread that calls start. Each
// RTM_NEWADDR or RTM_DELADDR message gives one networkConfigurationChanged. The socket is made
// at the first start and kept until destruction; stop only pauses reading, and messages that
// arrive while stopped are dropped at the next start. A failed set-up is logged, leaves the
// monitor started but deaf, and is tried again after stop and start. Display names stay Qt's.
//
// Threads: as NVQTNetworkMonitorImp.
#pragma once

#include "qt-core/Components/NVQTNetworkMonitorImp.h"

#include <functional>
#include <string>

class QSocketNotifier;

class NVQTNetworkMonitorLinuxImp : public NVQTNetworkMonitorImp {
public:
    // Opens the message socket: a non-blocking descriptor, or -1 with the failed step's message.
    using SocketOpener = std::function<int(std::string& failure)>;

    // Without an opener the kernel's routing socket is used; tests pass their own.
    explicit NVQTNetworkMonitorLinuxImp(SocketOpener opener = {});
    ~NVQTNetworkMonitorLinuxImp() override;

    void start() override;
    void stop() override;

    static int OpenRouteSocket(std::string& failure);

private:
    void readMessages();

    SocketOpener mOpener;
    bool mStarted = false;
    int mSocket = -1;
    QSocketNotifier* mNotifier = nullptr;
};
