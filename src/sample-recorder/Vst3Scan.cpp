// vst3-scan BUNDLE [PARENT-PID]: lists the effects of one VST3 bundle for the Audio Component
// registry, one line each, "key<TAB>name<TAB>maker<TAB>version"
// (audio-toolbox/AudioComponentBridge.h). Instruments and plug-ins without audio input or output
// are left out. Exits 1 when the bundle cannot be loaded, 2 when called wrongly, 3 when the
// program that started it (PARENT-PID) is gone: only 1 is the bundle's failure
// (audio-toolbox/HostedPlugIns.h). The registry runs it in a process of its own, so a bundle that
// crashes here stops nothing else.

#include "audio-toolbox/ScannerSupervisor.h"
#include "sample-recorder/Vst3Key.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
// A field without the separators of the listing.
std::string field(const juce::String& text)
{
    return text.replaceCharacters("\t\r\n", "   ").trim().toStdString();
}

unsigned versionNumber(const juce::String& version)
{
    auto parts = juce::StringArray::fromTokens(version, ".", "");
    unsigned number = 0;
    for (int i = 0; i < 3; ++i)
        number = number << 8 | (unsigned) juce::jlimit(0, 255, i < parts.size() ? parts[i].getIntValue() : 0);
    return number;
}
} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long parent = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if ((argc != 2 && argc != 3) || (argc == 3 && (end == argv[2] || *end != 0 || parent <= 0)))
    {
        std::fprintf(stderr, "usage: vst3-scan BUNDLE [PARENT-PID]\n");
        return 2;
    }
    // A bundle that hangs is not left running when the program that asked has ended, nor is
    // what its code started, however the program ends.
    if (! AudioToolboxInternal::superviseScan(parent, 3))
        return 3;
    const juce::ScopedJuceInitialiser_GUI juce;  // this thread is the plug-in's message thread
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::String::fromUTF8(argv[1]));
    if (types.isEmpty())
        return 1;
    for (auto* d : types)
        if (! d->isInstrument && d->numInputChannels > 0 && d->numOutputChannels > 0)
            std::printf("%s\t%s\t%s\t%u\n", field(vst3Key(*d)).c_str(), field(d->name).c_str(),
                        field(d->manufacturerName).c_str(), versionNumber(d->version));
    return std::fflush(stdout) == 0 ? 0 : 3;  // output lost is no fault of the bundle's
}
