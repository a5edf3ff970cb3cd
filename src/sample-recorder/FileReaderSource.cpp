/*
 * Feeds an opened file through a reader source into a resampler, from which audio blocks are
 * pulled. Preparing the resampler needs both a file and a host rate, so setFilePath and
 * prepareToPlay may come in either order: the later one does it.
 */
#include "sample-recorder/FileReaderSource.h"

FileReaderSource::FileReaderSource(juce::AudioProcessor& processorToUse) : processor(processorToUse)
{
    formatManager.registerBasicFormats();
}

FileReaderSource::~FileReaderSource()
{
    // The resampler reads from readerSource, so it goes first.
    resampler.reset();
    readerSource.reset();
}

void FileReaderSource::prepareToPlay(int samplesPerBlockExpected, double newSampleRate)
{
    samplesPerBlock = samplesPerBlockExpected;
    sampleRate = newSampleRate;
    if (readerSource)
        prepareResampler();
}

void FileReaderSource::releaseResources() {}

void FileReaderSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (readerSource && readerSource->getTotalLength() > 0)
        resampler->getNextAudioBlock(bufferToFill);
}

void FileReaderSource::setFilePath(const juce::String& path)
{
    auto* reader = formatManager.createReaderFor(juce::File(path));
    jassert(reader != nullptr);
    if (reader == nullptr)
        return;

    const int channels = (int) reader->numChannels;
    // The old resampler holds a plain pointer to the old reader source, so it must go before that
    // source is replaced.
    resampler.reset();
    // The source takes ownership of the reader; the resampler below does not own the source.
    readerSource = std::make_unique<juce::AudioFormatReaderSource>(reader, true);
    resampler = std::make_unique<juce::ResamplingAudioSource>(readerSource.get(), false, channels);
    readerSource->setLooping(looping);
    if (sampleRate > 0.0)
        prepareResampler();
}

void FileReaderSource::prepareResampler()
{
    // Source samples consumed per output sample: a 44100 Hz file at a 48000 Hz host gives 0.91875.
    resamplingRatio = readerSource->getAudioFormatReader()->sampleRate / sampleRate;
    resampler->setResamplingRatio(resamplingRatio);
    resampler->prepareToPlay(samplesPerBlock, sampleRate);
}

void FileReaderSource::resetPlayhead()
{
    if (readerSource)
        readerSource->setNextReadPosition(0);
}

void FileReaderSource::shouldLoop(bool loop)
{
    if (! readerSource)
        return;
    readerSource->setLooping(loop);
    looping = loop;
}

double FileReaderSource::getResamplingRatio() const
{
    return resamplingRatio;
}
