// The rows of the device picker in display order, their check bookkeeping, and the row icons
// and input-group badges. Knows nothing of devices or the configuration: its owner builds,
// orders and refreshes the rows, and calls emitCompleteDataChanged after a batch (no row
// operation notifies views by itself).
// Threads: GUI thread only.
#pragma once

#include "app/popovers/NVTSDeviceListItem.h"

#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QPixmap>

#include <set>
#include <string>
#include <vector>

class NVTSDeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        SeparatorRole = Qt::UserRole + 1,
        CheckedRole,
        AvailableRole,
        AdditionalInfoRole,
        AdditionalInfoIconRole,
        GroupIdRole,
    };

    explicit NVTSDeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QVariant checkStateForRow(const QModelIndex& index) const;
    QVariant iconForRow(const QModelIndex& index) const;
    QVariant sizeForRow(const QModelIndex& index) const;
    QVariant iconIfUsedInOtherInputGroup(const QModelIndex& index) const;
    QIcon iconForNonRoutableApp() const;

    std::vector<NVTSDeviceListItem> items() const { return mItems; }
    NVTSDeviceListItem itemWithIdentifier(const std::string& identifier) const;
    int itemCount() const { return int(mItems.size()); }
    void addItem(const NVTSDeviceListItem& item);
    void addItems(const std::vector<NVTSDeviceListItem>& items);
    void removeItemWithIdentifier(const std::string& identifier);
    void clearAllItems();
    // Replaces every row inside a model reset, so that attached views learn the new row count.
    void replaceAllItems(const std::vector<NVTSDeviceListItem>& items);
    int indexOfIdentifier(const std::string& identifier) const;
    std::string identifierAtIndex(int row) const;
    QString displayStringAtIndex(int row) const;
    NVTSEngineItemType typeAtIndex(int row) const;
    void setDisplayNameAtIndex(int row, const QString& name);
    void setIconAtIndex(int row, const QIcon& icon);
    void setCheckboxesHidden(bool hidden) { mCheckboxesHidden = hidden; }
    bool checkboxesHidden() const { return mCheckboxesHidden; }
    void setDevicePixelRatio(int ratio) { mDevicePixelRatio = ratio; }
    int devicePixelRatio() const { return mDevicePixelRatio; }
    QSize iconSize() const;
    QImage getImage(const std::string& name, const QColor& fill, int inset) const;
    QPixmap iconForInputGroup(const std::string& groupId) const;

    void addCheckedIndex(int row);
    void removeCheckedIndex(int row);
    void toggleCheckedState(int row);
    void addCheckedIdentifier(const std::string& identifier);
    void removeCheckedIdentifier(const std::string& identifier);
    void uncheckAll();
    void uncheckAllButOne(int rowToKeep);
    int firstCheckedIndex() const;
    QString firstCheckedDisplayString() const;
    std::vector<int> checkedIndices() const;
    std::set<std::string> checkedIdentifiers() const;

    void emitCompleteDataChanged();
    void emitDataAtIndexChanged(int row);

private:
    bool verifyRowIndex(int row) const;
    bool verifyModelIndex(const QModelIndex& index) const;
    int iconSide() const;

    std::vector<NVTSDeviceListItem> mItems;
    bool mCheckboxesHidden = false;
    int mDevicePixelRatio = 1;
};
