// CoreAudioKit stand-in: the editor views of Audio Units. A unit's own (custom) view is offered
// only where the simulation registers one; every unit has the generic view, one slider per
// global parameter, which sets the unit's parameters and announces its size changes.
// Threads: GUI thread.
#pragma once

#include "audio-toolbox/AudioUnit.h"

#include <QSize>
#include <QWidget>

#include <vector>

class QSlider;

// The property-info answer for the unit's custom view: true with a non-zero size only when a
// custom view is offered for that unit.
bool AUEditorHasCustomView(AudioUnit unit);
// The unit's custom view at the preferred size; null when there is none. The factory may throw.
QWidget* AUEditorCreateCustomView(AudioUnit unit, const QSize& preferredSize);

class AUGenericView : public QWidget {
    Q_OBJECT
public:
    explicit AUGenericView(AudioUnit unit, QWidget* parent = nullptr);

    AudioUnit audioUnit() const { return mUnit; }
    // The slider of each global parameter in list order, the parameter ids beside them.
    const std::vector<QSlider*>& sliders() const { return mSliders; }
    const std::vector<AudioUnitParameterID>& parameterIDs() const { return mParameterIDs; }

Q_SIGNALS:
    // The view's frame changed size (the layout settled or the parameters changed).
    void frameSizeChanged(const QSize& size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AudioUnit mUnit;
    std::vector<QSlider*> mSliders;
    std::vector<AudioUnitParameterID> mParameterIDs;
};
