/*
 * Maps the volume to one of four picture names and sets its unchecked and checked variants, at
 * construction and on each setVolume. The checked state is independent: a new volume leaves it as
 * it is.
 */
#include "app/widgets/NVTSMuteVolumeButton.h"

NVTSMuteVolumeButton::NVTSMuteVolumeButton(QWidget* parent)
    : NVTSImageButton(parent)
{
    setCheckable(true);
    setChecked(false);
    setProperty("nqss-override", QStringLiteral("NVTSImageButton"));
    updateImageName();
}

void NVTSMuteVolumeButton::setVolume(int volume)
{
    m_volume = volume;
    updateImageName();
}

void NVTSMuteVolumeButton::updateImageName()
{
    const QString base = imageNameForVolume(m_volume);
    setImageName(base + QStringLiteral("_unchecked"));
    setImageNameChecked(base + QStringLiteral("_checked"));
}

QString NVTSMuteVolumeButton::imageNameForVolume(int volume)
{
    // Upper limits are inclusive: 25 gives vol-less, 26 vol-medium and 76 vol-full-filled.
    if (volume <= 0)
        return QStringLiteral("vol-empty");
    if (volume <= 25)
        return QStringLiteral("vol-less");
    if (volume <= 75)
        return QStringLiteral("vol-medium");
    return QStringLiteral("vol-full-filled");
}
