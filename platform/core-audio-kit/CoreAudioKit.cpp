#include "core-audio-kit/CoreAudioKit.h"
#include "core-audio-kit/Simulation.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/AudioUnitUtilities.h"

#include <QFormLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>
#include <map>

namespace {
std::map<AudioUnit, std::function<QWidget*(const QSize&)>>& customViews()
{
    static std::map<AudioUnit, std::function<QWidget*(const QSize&)>> table;
    return table;
}
constexpr int kSteps = 1000;
}  // namespace

void CoreAudioKitSimulation::offerCustomView(AudioUnit unit, std::function<QWidget*(const QSize&)> factory)
{
    if (factory)
        customViews()[unit] = std::move(factory);
    else
        customViews().erase(unit);
}

void CoreAudioKitSimulation::reset()
{
    customViews().clear();
}

bool AUEditorHasCustomView(AudioUnit unit)
{
    return customViews().count(unit) != 0;
}

QWidget* AUEditorCreateCustomView(AudioUnit unit, const QSize& preferredSize)
{
    const auto found = customViews().find(unit);
    return found == customViews().end() ? nullptr : found->second(preferredSize);
}

AUGenericView::AUGenericView(AudioUnit unit, QWidget* parent) : QWidget(parent), mUnit(unit)
{
    setObjectName(QStringLiteral("AUGenericView"));
    auto* layout = new QFormLayout(this);
    UInt32 size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, &writable) ==
            noErr &&
        size > 0) {
        std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) !=
            noErr)
            ids.clear();
        for (AudioUnitParameterID id : ids) {
            AudioUnitParameterInfo info{};
            UInt32 infoSize = sizeof info;
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                     &infoSize) != noErr)
                continue;
            const float low = info.minValue;
            const float high = info.maxValue > info.minValue ? info.maxValue : info.minValue + 1.0f;
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setObjectName(QStringLiteral("parameter_%1").arg(id));
            slider->setRange(0, kSteps);
            AudioUnitParameterValue value = 0;
            AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
            slider->setValue(static_cast<int>(std::lround((value - low) / (high - low) * kSteps)));
            connect(slider, &QSlider::valueChanged, this, [unit, id, low, high](int step) {
                AudioUnitParameter parameter{unit, id, kAudioUnitScope_Global, 0};
                AUParameterSet(nullptr, nullptr, &parameter, low + (high - low) * step / float(kSteps), 0);
            });
            layout->addRow(QString::fromUtf8(info.name), slider);
            mSliders.push_back(slider);
            mParameterIDs.push_back(id);
        }
    }
    resize(sizeHint().expandedTo(QSize(320, 40)));
}

void AUGenericView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT frameSizeChanged(size());
}
