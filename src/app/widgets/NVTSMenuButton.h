// The application's drop-down button: the widget set's menu button with data lookups.
// Threads: GUI thread.
#pragma once

#include "style/widgets/MenuButton.h"

#include <QVariant>

class NVTSMenuButton : public NQUMenuButton {
    Q_OBJECT
public:
    explicit NVTSMenuButton(QWidget* parent = nullptr);
    NVTSMenuButton(NQUMenuButton::Style style, QWidget* parent = nullptr);

    // Invalid when the item has no data.
    QVariant itemData(int index) const;
    QVariant currentData() const;
    // The first index whose data equals value, else -1.
    int findData(const QVariant& value) const;
};
