/*
 * Gives channel cells a shared style property and size hints that subclasses inherit.
 */
#include "app/widgets/NVTSChannelListCell.h"

NVTSChannelListCell::NVTSChannelListCell(const std::string& identifier, QWidget* parent)
    : QFrame(parent)
    , m_identifier(identifier)
{
    setProperty("nqss-override", QStringLiteral("NVTSChannelListCell"));
}

QSize NVTSChannelListCell::sizeHint() const
{
    return {150, 300};
}

QSize NVTSChannelListCell::minimumSizeHint() const
{
    // An invalid size, so layouts take no minimum from the hint.
    return {-1, -1};
}
