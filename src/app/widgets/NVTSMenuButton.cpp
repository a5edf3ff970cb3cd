/*
 * Reads item data through the base class's item call, which fills an out parameter; the
 * current-item lookup and the search both build on itemData.
 */
#include "app/widgets/NVTSMenuButton.h"

NVTSMenuButton::NVTSMenuButton(QWidget* parent)
    : NQUMenuButton(parent)
{
    setProperty("nqss-override", QStringLiteral("NQUMenuButton"));
}

NVTSMenuButton::NVTSMenuButton(NQUMenuButton::Style style, QWidget* parent)
    : NQUMenuButton(style, parent)
{
    setProperty("nqss-override", QStringLiteral("NQUMenuButton"));
}

QVariant NVTSMenuButton::itemData(int index) const
{
    QVariant data;
    item(index, &data);
    return data;
}

QVariant NVTSMenuButton::currentData() const
{
    return itemData(selectedIndex());
}

int NVTSMenuButton::findData(const QVariant& value) const
{
    // Duplicates resolve to the lowest index.
    for (int i = 0; i < count(); ++i)
        if (itemData(i) == value)
            return i;
    return -1;
}
