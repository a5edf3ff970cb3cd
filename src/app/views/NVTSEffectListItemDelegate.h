// Fixes the effect list's rows at 29 pixels.
// Threads: GUI thread.
#pragma once

#include <QStyledItemDelegate>

class NVTSEffectListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, 29); }
};
