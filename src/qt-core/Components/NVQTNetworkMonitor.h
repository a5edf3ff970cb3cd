// Tells the program when the machine's IPv4 network configuration changes (an interface gets,
// loses or changes an address) and lists the usable interfaces with their addresses. A thin
// front of the platform object (NVQTNetworkMonitorLinuxImp here). Idle until start.
//
// Threads: start, stop and destruction on the GUI thread, which also receives the signal;
// collectNetInterfaces on any thread.
#pragma once

#include "qt-core/Components/NVQTNetworkMonitorImp.h"

#include <QList>
#include <QObject>

#include <memory>

class NVQTNetworkMonitor : public QObject {
    Q_OBJECT
public:
    explicit NVQTNetworkMonitor(QObject* parent = nullptr);
    // With a platform object of the caller's (tests); the monitor owns it.
    NVQTNetworkMonitor(std::unique_ptr<NVQTNetworkMonitorImp> imp, QObject* parent);
    ~NVQTNetworkMonitor() override;

    void start();
    void stop();
    // The platform's list, stably sorted: names without "virt" in the display name first,
    // then names beginning with "en", then by name.
    QList<NetInterface> collectNetInterfaces() const;

Q_SIGNALS:
    void networkConfigurationChanged();  // once per change notification of the platform

private:
    std::unique_ptr<NVQTNetworkMonitorImp> mImp;
};
