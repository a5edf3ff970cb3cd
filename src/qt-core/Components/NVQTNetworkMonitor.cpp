/*
 * Forwards starting, stopping and listing to the platform object it owns, passes that object's
 * change signal on as its own, and puts the interface list into a fixed order on the way out.
 */
#include "qt-core/Components/NVQTNetworkMonitor.h"

#include "qt-core/Components/NVQTNetworkMonitorLinuxImp.h"

#include "portable-core/log/DebugPrint.h"

#include <algorithm>

NPL_DBG_MODULE("NVQTNetworkMonitor");

NVQTNetworkMonitor::NVQTNetworkMonitor(QObject* parent)
    : NVQTNetworkMonitor(std::make_unique<NVQTNetworkMonitorLinuxImp>(), parent) {}

// imp must not be null, as calls are passed on to it unchecked.
NVQTNetworkMonitor::NVQTNetworkMonitor(std::unique_ptr<NVQTNetworkMonitorImp> imp, QObject* parent)
    : QObject(parent), mImp(std::move(imp)) {
    connect(mImp.get(), &NVQTNetworkMonitorImp::networkConfigurationChanged, this,
            &NVQTNetworkMonitor::networkConfigurationChanged);
}

NVQTNetworkMonitor::~NVQTNetworkMonitor() = default;

void NVQTNetworkMonitor::start() { mImp->start(); }

void NVQTNetworkMonitor::stop() { mImp->stop(); }

QList<NetInterface> NVQTNetworkMonitor::collectNetInterfaces() const {
    QList<NetInterface> list = mImp->collectNetInterfaces();
    // Returning bVirtual puts a first when only b is virtual. With display names equal to the
    // names, virtnet, wlan0, eth0, enp3s0 come out as enp3s0, eth0, wlan0, virtnet. Several
    // addresses of one interface compare equal and keep the platform's order.
    std::stable_sort(list.begin(), list.end(), [](const NetInterface& a, const NetInterface& b) {
        const bool aVirtual = a.displayName.contains(QLatin1String("virt"), Qt::CaseInsensitive);
        const bool bVirtual = b.displayName.contains(QLatin1String("virt"), Qt::CaseInsensitive);
        if (aVirtual != bVirtual) return bVirtual;
        const bool aEthernet = a.name.startsWith(QLatin1String("en"), Qt::CaseInsensitive);
        const bool bEthernet = b.name.startsWith(QLatin1String("en"), Qt::CaseInsensitive);
        if (aEthernet != bEthernet) return aEthernet;
        return a.name < b.name;
    });
    return list;
}
