#pragma once

// Names and file settings shared by the sample recorder's source files. Hosts find the
// parameters by these names, so the texts are part of the plug-in's interface.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace Looper
{
namespace ParametersId
{
const juce::String recording = "Recording";
const juce::String playing = "Playing";
const juce::String hasRecording = "Has recording";
const juce::String reset = "Reset recording";
const juce::String bypass = "Bypass";
const juce::String position = "Position";
const juce::String saveFile = "Save file";
const juce::String resetPlayHead = "Reset Playhead";
} // namespace ParametersId

namespace ParametersName
{
const juce::String recording = "Recording";
const juce::String playingRecording = "Playing";
const juce::String hasRecording = "Has recording";
const juce::String reset = "Reset recording";
const juce::String bypass = "Bypass";
const juce::String position = "Position";
const juce::String saveFile = "Save file";
const juce::String resetPlayHead = "Reset Playhead";
} // namespace ParametersName

namespace Settings
{
// The user's data home: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
inline juce::String dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return juce::String(xdg);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(".local/share")
        .getFullPathName();
}

// Where the recording survives the plug-in; read once when the plug-in is loaded.
const juce::String tempFile = dataHome() + "/Norvane/Audio Plugins/Sample Recorder/temp.wav";
const juce::String filePatternsAllowed = "*.wav;*.mp3";
const juce::String saveFileType = "*.wav";
const juce::File initialDirectory;
} // namespace Settings
} // namespace Looper
