#include "app/popovers/NVTSDeviceListViewController.h"

#include "config-manager/NVTSEngineConfigurationManager.h"

#include <QListWidget>

NVTSDeviceListViewController::NVTSDeviceListViewController(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager, const NVTSDeviceListConfig& config,
    QObject* parent)
    : QObject(parent), mConfigurationManager(std::move(configurationManager)), mConfig(config)
{
    mList = new QListWidget();
    mList->setObjectName(QStringLiteral("NVTSDeviceListView"));
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(mList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QListWidgetItem* item = mList->item(row))
            Q_EMIT deviceSelectionChanged(row, item->data(Qt::UserRole).toString(), item->text(), true);
    });
}

NVTSDeviceListViewController::~NVTSDeviceListViewController()
{
    if (mList && !mList->parent())
        delete mList;
}

void NVTSDeviceListViewController::setCheckboxesHidden(bool, bool) {}

QWidget* NVTSDeviceListViewController::getView() const { return mList; }

void NVTSDeviceListViewController::updateUI()
{
    mList->clear();
    if (!mConfigurationManager)
        return;
    NVTSSystemInputDeviceList devices;
    if (mConfig.showHardwareInputs)
        devices = mConfigurationManager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeSystemDevice);
    for (const auto& device : devices) {
        auto* item = new QListWidgetItem(QString::fromStdString(device->mName), mList);
        item->setData(Qt::UserRole, QString::fromStdString(device->mIdentifier));
    }
}

void NVTSDeviceListViewController::addCheckedIndex(int index, bool checked)
{
    if (QListWidgetItem* item = mList->item(index)) {
        item->setSelected(checked);
        if (checked)
            mList->setCurrentRow(index);
    }
}

void NVTSDeviceListViewController::setFocus(Qt::FocusReason reason) { mList->setFocus(reason); }

std::string NVTSDeviceListViewController::getFirstSelectedIdentifier() const
{
    for (int row = 0; row < mList->count(); ++row)
        if (mList->item(row)->isSelected())
            return mList->item(row)->data(Qt::UserRole).toString().toStdString();
    return {};
}
