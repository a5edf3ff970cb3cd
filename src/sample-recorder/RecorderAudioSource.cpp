#include "sample-recorder/RecorderAudioSource.h"

#include "sample-recorder/Looper.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int fileBufferSize = 16384;
constexpr int bitsPerSample = 32; // the WAV format's float depth

juce::AudioProcessorParameter* findHasRecording(juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(200) == Looper::ParametersName::hasRecording)
            return parameter;
    return nullptr;
}
} // namespace

RecorderAudioSource::RecorderAudioSource(juce::AudioProcessor& processorToUse, int channels, int seconds)
    : processor(processorToUse), maxSeconds(seconds), numChannels(channels)
{
}

RecorderAudioSource::~RecorderAudioSource() = default;

void RecorderAudioSource::prepareToPlay(int samplesPerBlockExpected, double newSampleRate)
{
    const juce::ScopedLock sl(lock);
    if (recordingBuffer.getNumSamples() == 0)
        recordingBuffer.setSize(numChannels, (int) (maxSeconds * newSampleRate), false, true, true);
    samplesPerBlock = samplesPerBlockExpected;
    sampleRate = newSampleRate;
    if (playSource)
        playSource->prepareToPlay(samplesPerBlock, sampleRate);
}

void RecorderAudioSource::releaseResources()
{
    const juce::ScopedLock sl(lock);
    playSource.reset();
    recordingBuffer.clear();
    recordedSamples = 0;
}

void RecorderAudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (! playNextBlock(bufferToFill))
        bufferToFill.clearActiveBufferRegion();
}

bool RecorderAudioSource::playNextBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    const juce::ScopedTryLock sl(lock);
    if (! sl.isLocked())
        return false;

    if (recordingBuffer.getNumChannels() != numChannels)
    {
        bufferToFill.clearActiveBufferRegion();
        return true;
    }
    if (! playSource || playSource->getTotalLength() < recordedSamples)
        rebuildPlaySource();

    playSource->getNextAudioBlock(bufferToFill);
    // Keep the read position within the loop so that it never runs out of range.
    if (const auto length = playSource->getTotalLength(); length > 0)
        playSource->setNextReadPosition(playSource->getNextReadPosition() % length);
    return true;
}

void RecorderAudioSource::rebuildPlaySource()
{
    playSource.reset();
    playBuffer.setDataToReferTo(recordingBuffer.getArrayOfWritePointers(), numChannels, recordedSamples);
    playSource.emplace(playBuffer, false, looping);
    playSource->prepareToPlay(samplesPerBlock, sampleRate);
}

bool RecorderAudioSource::addSamples(const juce::AudioBuffer<float>& block)
{
    const juce::ScopedTryLock sl(lock);
    if (! sl.isLocked())
        return false;
    if (recordingBuffer.getNumChannels() != numChannels)
        return true;

    const int free = recordingBuffer.getNumSamples() - recordedSamples;
    if (free == 0)
        return true;
    const int n = juce::jmin(free, block.getNumSamples());
    // A block narrower than the recorder keeps silence in the channels it lacks.
    const int channels = juce::jmin(numChannels, block.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
        recordingBuffer.copyFrom(channel, recordedSamples, block, channel, 0, n);
    recordedSamples += n;
    return true;
}

float RecorderAudioSource::getCurrentPostition()
{
    const juce::ScopedTryLock sl(lock);
    if (! sl.isLocked())
        return -1.0f;
    if (! playSource || recordedSamples == 0)
        return 0.0f;
    const float p = (float) playSource->getNextReadPosition();
    if (p == 0.0f)
        return 0.0f;
    const float f = p / (float) recordedSamples;
    return std::floor((f - std::trunc(f)) * 100.0f) / 100.0f;
}

bool RecorderAudioSource::dumpToFile()
{
    // The audio thread only appends behind recordedSamples and every other writer of the buffer
    // runs on this same worker, so the snapshot stays valid without holding the lock.
    int frames = 0;
    double rate = 0.0;
    std::vector<const float*> channels;
    {
        const juce::ScopedLock sl(lock);
        frames = recordedSamples;
        rate = sampleRate;
        for (int channel = 0; channel < recordingBuffer.getNumChannels(); ++channel)
            channels.push_back(recordingBuffer.getReadPointer(channel));
    }
    if ((int) channels.size() != numChannels)
        frames = 0;

    const juce::File target(Looper::Settings::tempFile);
    if (! target.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temp(target);
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile(), fileBufferSize);
        if (! stream->openedOk())
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wavFormat.createWriterFor(stream.get(), rate, (unsigned int) numChannels, bitsPerSample, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now
        if (frames > 0 && ! writer->writeFromFloatArrays(channels.data(), numChannels, frames))
            return false;
        if (! writer->flush())
            return false;
    } // deleting the writer finishes the header and closes the file
    return temp.overwriteTargetFileWithTemporary();
}

void RecorderAudioSource::reset()
{
    {
        const juce::ScopedLock sl(lock);
        playSource.reset();
        // Everything behind recordedSamples is silence already.
        if (recordingBuffer.getNumChannels() == numChannels)
            recordingBuffer.clear(0, recordedSamples);
        recordedSamples = 0;
    }
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(200) == Looper::ParametersName::hasRecording && parameter->getValue() == 1.0f)
            clearTempFile();
}

void RecorderAudioSource::clearTempFile()
{
    juce::FileOutputStream stream(juce::File(Looper::Settings::tempFile), fileBufferSize);
    if (stream.openedOk())
    {
        stream.setPosition(0);
        stream.truncate();
    }
}

void RecorderAudioSource::resetPlayhead()
{
    const juce::ScopedLock sl(lock);
    if (playSource)
        playSource->setNextReadPosition(0);
}

bool RecorderAudioSource::reloadTempFile()
{
    const juce::File file(Looper::Settings::tempFile);
    if (! file.existsAsFile() || file.getSize() <= 0)
        return false;

    int capacity = 0;
    {
        const juce::ScopedLock sl(lock);
        if (recordedSamples != 0 || recordingBuffer.getNumChannels() != numChannels)
            return false;
        capacity = recordingBuffer.getNumSamples();
    }

    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader(wavFormat.createReaderFor(stream.get(), false));
    if (reader == nullptr)
        return false;
    stream.release(); // the reader owns it now
    if ((int) reader->numChannels != numChannels || reader->lengthInSamples > capacity)
        return false;

    // Read outside the lock, so the audio thread is held up only by the copy below.
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> loaded(numChannels, length);
    if (length > 0 && ! reader->read(&loaded, 0, length, 0, true, true))
        return false;
    {
        const juce::ScopedLock sl(lock);
        if (recordedSamples != 0) // recording started meanwhile: keep it
            return false;
        for (int channel = 0; channel < numChannels; ++channel)
            recordingBuffer.copyFrom(channel, 0, loaded, channel, 0, length);
        recordedSamples = length;
    }
    if (length == 0)
        return false;
    setHasRecording(1.0f);
    return true;
}

void RecorderAudioSource::setHasRecording(float value)
{
    if (auto* parameter = findHasRecording(processor))
        parameter->setValueNotifyingHost(value);
}

int RecorderAudioSource::getRecordedSamples() const
{
    const juce::ScopedLock sl(lock);
    return recordedSamples;
}

int RecorderAudioSource::getCapacity() const
{
    const juce::ScopedLock sl(lock);
    return recordingBuffer.getNumSamples();
}

double RecorderAudioSource::getSampleRate() const
{
    const juce::ScopedLock sl(lock);
    return sampleRate;
}
