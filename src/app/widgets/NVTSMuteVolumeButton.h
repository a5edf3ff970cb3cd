// A checkable mute button whose image follows a volume (empty, less, medium, full).
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSImageButton.h"

class NVTSMuteVolumeButton : public NVTSImageButton {
    Q_OBJECT
public:
    explicit NVTSMuteVolumeButton(QWidget* parent = nullptr);

    void setVolume(int volume);
    int volume() const { return m_volume; }
    void updateImageName();
    static QString imageNameForVolume(int volume);

private:
    int m_volume = 0;
};
