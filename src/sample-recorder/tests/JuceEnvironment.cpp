// JUCE's message manager for the whole test program, owned by the main thread, which thereby
// becomes the message thread (as the host's main run loop is for the plug-in).
// Without a DISPLAY, JUCE (here and in the plug-in) opens ":0", where another test's Xvfb may run
// for a while; when that server goes, Xlib ends this process. ":none" names no display at all.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            setenv("DISPLAY", ":none", 1);
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace
