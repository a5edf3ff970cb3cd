/*
 * Fills in one picker row and normalises its name on the way in, and defines the placeholder row
 * that lookups hand out when they find nothing.
 */
#include "app/popovers/NVTSDeviceListItem.h"

void adjustDisplayName(QString& name)
{
    // An empty name has no first character to refer to. Only one unit is mapped, so "music"
    // becomes "Music", while a first letter stored as a surrogate pair stays as it is.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
}

NVTSDeviceListItem::NVTSDeviceListItem(const QString& inDisplayName, bool inSeparatorAbove, const QString& inImageName,
                                       const std::string& inIdentifier, NVTSEngineItemType inItemType,
                                       const QIcon& inIcon, bool inEnabled, bool inChecked, bool inAvailable,
                                       bool inHoldsExclusiveDevice, bool inIsTessaroMicrophone,
                                       bool inIsSystemDefault, AdditionalInfoType inAdditionalInfo,
                                       const std::string& inGroupId)
    : displayName(inDisplayName),
      separatorAbove(inSeparatorAbove),
      imageName(inImageName),
      identifier(inIdentifier),
      itemType(inItemType),
      icon(inIcon),
      enabled(inEnabled),
      checked(inChecked),
      available(inAvailable),
      holdsExclusiveDevice(inHoldsExclusiveDevice),
      isTessaroMicrophone(inIsTessaroMicrophone),
      isSystemDefault(inIsSystemDefault),
      additionalInfo(inAdditionalInfo),
      groupId(inGroupId)
{
    adjustDisplayName(displayName);
}

// Its identifier is empty, so under operator== it equals any row without an identifier; callers
// can detect a failed lookup by that empty identifier.
const NVTSDeviceListItem NVTSDeviceListItem::sEmptyItem(QString(), false, QString(), std::string(),
                                                        NVTSEngineItemType(0), QIcon(), false, false, false, false,
                                                        false, false, AdditionalInfoType::None, std::string());
