/*
 * Serves a flat vector of picker rows to Qt views and keeps the check state inside the rows
 * themselves. Views pull everything through data(), which validates the index and passes icons,
 * sizes and check states to per-row helpers; these validate again because they are public. The
 * owner changes rows through the plain mutators and then announces the change with one of the emit
 * methods, while replaceAllItems announces itself. Rendered badges go through the global
 * QPixmapCache, so repeated painting does not render the SVG again.
 */
#include "app/popovers/NVTSDeviceListModel.h"

#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "style/StyleCore.h"
#include "style/svg/SvgImageUtils.h"

#include <QPainter>
#include <QPixmapCache>

#include <cmath>

NVTSDeviceListModel::NVTSDeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

int NVTSDeviceListModel::rowCount(const QModelIndex&) const
{
    return int(mItems.size());
}

QVariant NVTSDeviceListModel::data(const QModelIndex& index, int role) const
{
    // A bad index trips the assertion and gives an invalid QVariant for every role.
    if (!verifyModelIndex(index))
        return {};
    const NVTSDeviceListItem& item = mItems[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.displayName;
    case Qt::DecorationRole:
        return iconForRow(index);
    case Qt::SizeHintRole:
        return sizeForRow(index);
    case SeparatorRole:
        return item.separatorAbove;
    case CheckedRole:
        return checkStateForRow(index);
    case AvailableRole:
        return item.available;
    case AdditionalInfoRole:
        return int(item.additionalInfo);
    case AdditionalInfoIconRole:
        switch (item.additionalInfo) {
        case NVTSDeviceListItem::AdditionalInfoType::NonRoutableApp:
            return iconForNonRoutableApp();
        case NVTSDeviceListItem::AdditionalInfoType::UsedInOtherInputGroup:
            return iconIfUsedInOtherInputGroup(index);
        case NVTSDeviceListItem::AdditionalInfoType::None:
            return {};
        }
        // Covers a stored value that matches none of the three enumerators.
        return {};
    case GroupIdRole:
        return QString::fromStdString(item.groupId);
    default:
        return {};
    }
}

Qt::ItemFlags NVTSDeviceListModel::flags(const QModelIndex& index) const
{
    if (!verifyModelIndex(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractListModel::flags(index);
    // The base flags do not include ItemIsUserCheckable, so it is added for enabled rows. Clearing
    // all three for a disabled row keeps it visible but stops the user from selecting or checking
    // it.
    const Qt::ItemFlags usable = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    if (mItems[size_t(index.row())].enabled)
        result |= usable;
    else
        result &= ~usable;
    return result;
}

QVariant NVTSDeviceListModel::checkStateForRow(const QModelIndex& index) const
{
    // With checkboxes hidden the result is an invalid QVariant, which a reader can tell apart from
    // Qt::Unchecked, whose value is 0. The checked flags in the rows stay as they are.
    if (!verifyModelIndex(index) || mCheckboxesHidden)
        return {};
    return int(mItems[size_t(index.row())].checked ? Qt::Checked : Qt::Unchecked);
}

QVariant NVTSDeviceListModel::iconForRow(const QModelIndex& index) const
{
    if (!verifyModelIndex(index))
        return {};
    const NVTSDeviceListItem& item = mItems[size_t(index.row())];
    // A named image takes precedence over the stored icon. If it fails to load, the row has no
    // icon at all; item.icon is not used as a fallback.
    if (!item.imageName.isEmpty()) {
        // The enabled state is baked into the pixmap through the fill colour, so enabling or
        // disabling a row shows in its icon only when the view asks for it again.
        const QColor colour = NQUStyleCore::instance()->variableColor(
            item.enabled ? QStringLiteral("OS_COLOR_GENERAL_TEXT") : QStringLiteral("OS_COLOR_GENERAL_TEXT_DISABLED"));
        const QImage image = getImage(item.imageName.toStdString(), colour, 0);
        if (image.isNull())
            return {};
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
        return icon;
    }
    if (item.icon.isNull())
        return {};
    return item.icon;
}

QVariant NVTSDeviceListModel::sizeForRow(const QModelIndex& index) const
{
    if (!verifyModelIndex(index))
        return QSize(-1, -1);
    // A row with a separator is 15 units taller (36 against 21), which leaves room for the line
    // above the normal row content.
    return mItems[size_t(index.row())].separatorAbove ? QSize(21, 36) : QSize(21, 21);
}

QVariant NVTSDeviceListModel::iconIfUsedInOtherInputGroup(const QModelIndex& index) const
{
    if (!verifyModelIndex(index))
        return {};
    const NVTSDeviceListItem& item = mItems[size_t(index.row())];
    // A checked row gets no badge, even if it has a group. Filtering out the empty group here also
    // keeps iconForInputGroup from asserting on it.
    if (item.checked || item.groupId.empty())
        return {};
    QIcon icon;
    icon.addPixmap(iconForInputGroup(item.groupId), QIcon::Normal, QIcon::Off);
    return icon;
}

QIcon NVTSDeviceListModel::iconForNonRoutableApp() const
{
    const QString key = QStringLiteral("iconForNonRoutableApp");
    QPixmap pixmap;
    // The SVG is rendered on a cache miss only. QPixmapCache may evict entries at any time, so a
    // later call has to be able to render it again.
    if (!QPixmapCache::find(key, &pixmap)) {
        const QImage image = getImage("nonRoutableApp.svg", QColor(), 0);
        dbgCheckAssertion(!image.isNull(), "iconForNonRoutableApp", __FILE__, __LINE__);
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    return icon;
}

NVTSDeviceListItem NVTSDeviceListModel::itemWithIdentifier(const std::string& identifier) const
{
    // Returns a copy of the first match, so changing the result does not change the row in the
    // model.
    for (const auto& item : mItems)
        if (item.identifier == identifier)
            return item;
    return NVTSDeviceListItem::sEmptyItem;
}

void NVTSDeviceListModel::addItem(const NVTSDeviceListItem& item)
{
    mItems.push_back(item);
}

void NVTSDeviceListModel::addItems(const std::vector<NVTSDeviceListItem>& items)
{
    mItems.insert(mItems.end(), items.begin(), items.end());
}

void NVTSDeviceListModel::removeItemWithIdentifier(const std::string& identifier)
{
    // Rebuilds the list from a copy so that a separator can move on to the next kept row. With
    // rows A, B (separator above) and C, removing B leaves A and C, and C now has the separator.
    // If the removed row was the last one, its separator disappears with it.
    const std::vector<NVTSDeviceListItem> copy = mItems;
    mItems.clear();
    bool pendingSeparator = false;
    for (const auto& item : copy) {
        if (item.identifier == identifier) {
            pendingSeparator = item.separatorAbove;
            continue;
        }
        mItems.push_back(item);
        if (pendingSeparator) {
            mItems.back().separatorAbove = true;
            pendingSeparator = false;
        }
    }
    // A separator above the first row would divide nothing, so it is cleared even when the
    // identifier matched no row.
    if (!mItems.empty())
        mItems.front().separatorAbove = false;
}

void NVTSDeviceListModel::clearAllItems()
{
    mItems.clear();
}

void NVTSDeviceListModel::replaceAllItems(const std::vector<NVTSDeviceListItem>& items)
{
    // The assignment has to stay between the begin and end calls: views drop their indexes and
    // selection on a reset and then read the new row count.
    beginResetModel();
    mItems = items;
    endResetModel();
}

int NVTSDeviceListModel::indexOfIdentifier(const std::string& identifier) const
{
    // Rows are compared in display order, so the first of several equal identifiers wins. A miss
    // gives -1 without an assertion, unlike the accessors that take a row.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].identifier == identifier)
            return int(i);
    return -1;
}

std::string NVTSDeviceListModel::identifierAtIndex(int row) const
{
    // An invalid row asserts and gives an empty string, so a caller can pass the -1 of a failed
    // search without reading out of bounds.
    return verifyRowIndex(row) ? mItems[size_t(row)].identifier : std::string();
}

QString NVTSDeviceListModel::displayStringAtIndex(int row) const
{
    return verifyRowIndex(row) ? mItems[size_t(row)].displayName : QString();
}

NVTSEngineItemType NVTSDeviceListModel::typeAtIndex(int row) const
{
    return verifyRowIndex(row) ? mItems[size_t(row)].itemType : NVTSEngineItemType(0);
}

void NVTSDeviceListModel::setDisplayNameAtIndex(int row, const QString& name)
{
    if (!verifyRowIndex(row))
        return;
    mItems[size_t(row)].displayName = name;
    // The assignment bypasses the row's constructor, so the capital first letter has to be applied
    // again here.
    adjustDisplayName(mItems[size_t(row)].displayName);
}

void NVTSDeviceListModel::setIconAtIndex(int row, const QIcon& icon)
{
    if (verifyRowIndex(row))
        mItems[size_t(row)].icon = icon;
}

int NVTSDeviceListModel::iconSide() const
{
    // Side of a square icon in device pixels: 21 at ratio 1, 42 at ratio 2.
    return int(std::lround(21.0 * mDevicePixelRatio));
}

QSize NVTSDeviceListModel::iconSize() const
{
    return QSize(iconSide(), iconSide());
}

QImage NVTSDeviceListModel::getImage(const std::string& name, const QColor& fill, int inset) const
{
    const std::string svg = ".svg";
    // Names that do not end in ".svg" are loaded as they are, and fill and inset have no effect on
    // them. The length test comes first because the subtraction would wrap around for a name
    // shorter than four characters. For "mic.svg" the comparison starts at position 3.
    if (name.size() < svg.size() || name.compare(name.size() - svg.size(), svg.size(), svg) != 0)
        return QImage(QStringLiteral(":/images/") + QString::fromStdString(name));
    const auto [base, extension] = NVQTRetinaSupport::GetNameAndExtensionFromFileName(name);
    if (base.empty())
        return {};
    const QString path = QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(base, ":/images", extension));
    // The inset is taken off both sides: with inset 2 the glyph measures 17 at ratio 1 and 38 at
    // ratio 2.
    const int side = iconSide() - 2 * inset;
    return NQUSvgImageUtils::renderFile(path, QSize(side, side), fill, QColor(), 72);
}

QPixmap NVTSDeviceListModel::iconForInputGroup(const std::string& groupId) const
{
    // Composes the badge of an input group: a rounded square in the group's background colour with
    // the stroke-coloured glyph on top. Only a finished badge is cached, so each failing path
    // asserts and is tried again on the next call.
    if (groupId.empty()) {
        dbgCheckAssertion(false, "iconForInputGroup", __FILE__, __LINE__);
        return {};
    }
    // The group identifier is part of the key because every group has its own glyph and
    // background.
    const QString key = QStringLiteral("iconIfUsedInOtherInputGroup") + QString::fromStdString(groupId);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const std::string iconName = NVTSEngineConfigurationTools::GetIconNameForInputGroup(groupId, true);
    if (iconName.empty()) {
        dbgCheckAssertion(false, "iconForInputGroup", __FILE__, __LINE__);
        return {};
    }
    const QImage glyph =
        getImage(iconName, NQUStyleCore::instance()->variableColor(QStringLiteral("CHANNEL_ICON_STROKE_COLOR")), 2);
    if (glyph.isNull()) {
        dbgCheckAssertion(false, "iconForInputGroup", __FILE__, __LINE__);
        return {};
    }
    QImage canvas(iconSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and those outside the rounded corners are never
    // painted, so they have to be cleared first.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is converted to a pixmap.
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::NoPen);
        painter.setBrush(NQUStyleCore::instance()->variableColor(QString::fromStdString(
            NVTSEngineConfigurationTools::GetIconBackgroundColorForInputGroup(groupId))));
        painter.drawRoundedRect(QRectF(canvas.rect()), 4, 4, Qt::AbsoluteSize);
        // The offset matches the inset of 2 given to getImage, which centres the glyph: at ratio 1
        // it covers pixels 2 to 18 of 0 to 20.
        painter.drawImage(QPoint(2, 2), glyph);
    }
    const QPixmap pixmap = QPixmap::fromImage(canvas);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void NVTSDeviceListModel::addCheckedIndex(int row)
{
    if (verifyRowIndex(row))
        mItems[size_t(row)].checked = true;
}

void NVTSDeviceListModel::removeCheckedIndex(int row)
{
    if (verifyRowIndex(row))
        mItems[size_t(row)].checked = false;
}

void NVTSDeviceListModel::toggleCheckedState(int row)
{
    if (verifyRowIndex(row))
        mItems[size_t(row)].checked = !mItems[size_t(row)].checked;
}

void NVTSDeviceListModel::addCheckedIdentifier(const std::string& identifier)
{
    // Marks every row with this identifier, whereas indexOfIdentifier stops at the first. An
    // unknown identifier changes nothing and does not assert.
    for (auto& item : mItems)
        if (item.identifier == identifier)
            item.checked = true;
}

void NVTSDeviceListModel::removeCheckedIdentifier(const std::string& identifier)
{
    for (auto& item : mItems)
        if (item.identifier == identifier)
            item.checked = false;
}

void NVTSDeviceListModel::uncheckAll()
{
    for (auto& item : mItems)
        item.checked = false;
}

void NVTSDeviceListModel::uncheckAllButOne(int rowToKeep)
{
    // The kept row is left as it was, not checked. A row outside the list, such as -1, unchecks
    // everything.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (int(i) != rowToKeep)
            mItems[i].checked = false;
}

int NVTSDeviceListModel::firstCheckedIndex() const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].checked)
            return int(i);
    return -1;
}

QString NVTSDeviceListModel::firstCheckedDisplayString() const
{
    const int row = firstCheckedIndex();
    return row < 0 ? QString() : mItems[size_t(row)].displayName;
}

std::vector<int> NVTSDeviceListModel::checkedIndices() const
{
    std::vector<int> rows;
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].checked)
            rows.push_back(int(i));
    return rows;
}

std::set<std::string> NVTSDeviceListModel::checkedIdentifiers() const
{
    // A set merges equal identifiers and orders them by value, so its size can be smaller than
    // that of checkedIndices, which keeps display order.
    std::set<std::string> identifiers;
    for (const auto& item : mItems)
        if (item.checked)
            identifiers.insert(item.identifier);
    return identifiers;
}

void NVTSDeviceListModel::emitCompleteDataChanged()
{
    // An empty list has no valid first and last index to report. The signal only says that
    // existing rows changed; a different row count needs the reset in replaceAllItems.
    if (!mItems.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(mItems.size()) - 1, 0));
}

void NVTSDeviceListModel::emitDataAtIndexChanged(int row)
{
    if (verifyRowIndex(row))
        Q_EMIT dataChanged(index(row, 0), index(row, 0));
}

bool NVTSDeviceListModel::verifyRowIndex(int row) const
{
    // On an empty list every row is invalid. The assertion is raised here, so callers only choose
    // their fallback value.
    const bool valid = row >= 0 && row < int(mItems.size());
    if (!valid)
        dbgCheckAssertion(false, "verifyRowIndex", __FILE__, __LINE__);
    return valid;
}

bool NVTSDeviceListModel::verifyModelIndex(const QModelIndex& index) const
{
    // A default-constructed QModelIndex has row -1 and is rejected here, before the column and
    // model are looked at.
    if (!verifyRowIndex(index.row())) {
        dbgCheckAssertion(false, "verifyModelIndex", __FILE__, __LINE__);
        return false;
    }
    if (index.column() < 0 || !index.model()) {
        dbgCheckAssertion(false, "verifyModelIndex", __FILE__, __LINE__);
        return false;
    }
    return true;
}
