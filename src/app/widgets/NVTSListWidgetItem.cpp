/*
 * Ties an entry's widget to its drag permission and creates the drag's payload.
 */
#include "app/widgets/NVTSListWidgetItem.h"

#include <QMimeData>
#include <QWidget>

NVTSListWidgetItem::NVTSListWidgetItem(bool dragEnabled) : m_dragEnabled(dragEnabled) {}

NVTSListWidgetItem::~NVTSListWidgetItem()
{
    if (m_widget && !m_widget->parent())
        delete m_widget;
}

QString NVTSListWidgetItem::mimeType() const
{
    return QStringLiteral("application/x-list-item");
}

QMimeData* NVTSListWidgetItem::mimeData() const
{
    auto* data = new QMimeData;
    // The format alone marks the drag; the row finds the entry by its own drag index.
    data->setData(mimeType(), QByteArray());
    return data;
}
