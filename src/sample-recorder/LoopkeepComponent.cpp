// The C entry of Loopkeep for the Audio Component registry: the shared JUCE table over the
// processor.

#include "sample-recorder/LoopkeepComponent.h"

#include "sample-recorder/JuceComponentTable.h"
#include "sample-recorder/Norvane_looperAudioProcessor.h"

namespace
{
LoopkeepInstance* openInstance()
{
    return JuceComponentTable::open([] { return std::unique_ptr<juce::AudioProcessor>(createPluginFilter()); });
}

const LoopkeepPlugInInterface plugInInterface = [] {
    LoopkeepPlugInInterface table = JuceComponentTable::interface();
    table.open = openInstance;
    return table;
}();
} // namespace

extern "C" const LoopkeepPlugInInterface* JuceAUFactory(const LoopkeepComponentDescription* description)
{
    if (description == nullptr || description->componentType != LOOPKEEP_TYPE
        || description->componentSubType != LOOPKEEP_SUBTYPE
        || description->componentManufacturer != LOOPKEEP_MANUFACTURER)
        return nullptr;
    return &plugInInterface;
}
