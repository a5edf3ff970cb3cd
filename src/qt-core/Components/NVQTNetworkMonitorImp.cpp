/*
 * Builds the portable interface list from Qt's interface data, filtering first by interface state
 * and then by address, so that an interface with two usable addresses gives two entries and one
 * without any gives none.
 */
#include "qt-core/Components/NVQTNetworkMonitorImp.h"

#include <QNetworkInterface>
#include <QSet>

NVQTNetworkMonitorImp::~NVQTNetworkMonitorImp() = default;

QList<NetInterface> NVQTNetworkMonitorImp::collectNetInterfaces() const {
    QList<NetInterface> list;
    // Shared by all interfaces: an address found on two of them is listed for the first only.
    QSet<quint32> listed;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if ((flags & QNetworkInterface::IsLoopBack) || !(flags & QNetworkInterface::IsUp) ||
            !(flags & QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (!entry.isPermanent()) continue;
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || !address.isGlobal()) continue;
            bool isIPv4 = false;
            // An IPv6 address fails the conversion; the flag tells this, not the returned number.
            const quint32 ipv4 = address.toIPv4Address(&isIPv4);
            if (!isIPv4 || listed.contains(ipv4)) continue;
            listed.insert(ipv4);
            NetInterface item;
            item.type = int(interface.type());
            item.name = interface.name();
            item.displayName = interface.humanReadableName();
            // 00:1A:2B:3C:4D:5E becomes 001A2B3C4D5E and then six raw bytes.
            item.hardwareAddress = QByteArray::fromHex(interface.hardwareAddress().remove(QLatin1Char(':')).toLatin1());
            item.address = address;
            list.append(item);
        }
    }
    return list;
}
