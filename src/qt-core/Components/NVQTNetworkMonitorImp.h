// The platform half of the network monitor: start and stop watching the machine's IPv4
// addresses, and the portable list of usable interfaces (one entry per IPv4 address).
//
// Threads: start, stop and destruction on one thread (the one whose event loop delivers the
// notifications, normally the GUI thread); collectNetInterfaces on any thread.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

struct NetInterface {
    int type = 0;             // QNetworkInterface::InterfaceType
    QString name;             // the system name, such as eth0
    QString displayName;
    QByteArray hardwareAddress;  // raw bytes (six for Ethernet)
    QHostAddress address;     // IPv4
};

class NVQTNetworkMonitorImp : public QObject {
    Q_OBJECT
public:
    ~NVQTNetworkMonitorImp() override;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Up and running interfaces that are not loop-back, one entry per permanent, global,
    // non-loop-back IPv4 address not listed before, in the system's order.
    virtual QList<NetInterface> collectNetInterfaces() const;

Q_SIGNALS:
    void networkConfigurationChanged();
};
