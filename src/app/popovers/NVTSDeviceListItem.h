// One row of the device picker: a device, a captured application, an input group or an
// action entry. A plain value; equality compares identifiers only.
// Threads: GUI thread (QIcon).
#pragma once

#include "mixer-config/model/NVTSEngineItemType.h"

#include <QIcon>
#include <QString>

#include <string>

// Upper-cases the first UTF-16 unit of a non-empty name.
void adjustDisplayName(QString& name);

class NVTSDeviceListItem {
public:
    enum class AdditionalInfoType { None = 0, UsedInOtherInputGroup = 1, NonRoutableApp = 2 };

    NVTSDeviceListItem(const QString& displayName, bool separatorAbove, const QString& imageName,
                       const std::string& identifier, NVTSEngineItemType itemType, const QIcon& icon, bool enabled,
                       bool checked, bool available, bool holdsExclusiveDevice, bool isTessaroMicrophone,
                       bool isSystemDefault, AdditionalInfoType additionalInfo, const std::string& groupId);

    bool operator==(const NVTSDeviceListItem& other) const { return identifier == other.identifier; }

    static const NVTSDeviceListItem sEmptyItem;

    QString displayName;
    bool separatorAbove;
    QString imageName;
    std::string identifier;
    NVTSEngineItemType itemType;
    QIcon icon;
    bool enabled;
    bool checked;
    bool available;
    bool holdsExclusiveDevice;
    bool isTessaroMicrophone;
    bool isSystemDefault;
    AdditionalInfoType additionalInfo;
    std::string groupId;
};
