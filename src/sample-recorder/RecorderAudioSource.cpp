#include "sample-recorder/RecorderAudioSource.h"

#include "sample-recorder/Looper.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int fileBufferSize = 16384;
constexpr int bitsPerSample = 32; // the WAV format's float depth

// takeState, one word so that every change of it is a single atomic step:
//   bits 0-31  the live take's published length in frames
//   bit 32     the live take (0 or 1)
//   bit 33     a save is reading a take
//   bit 34     the take that save reads
//   bits 35-63 the low bits of the last reset's ticket applied
constexpr std::uint64_t lengthMask = 0xffffffffu;
constexpr int liveShift = 32;
constexpr std::uint64_t pinnedBit = std::uint64_t{1} << 33;
constexpr int pinnedTakeShift = 34;
constexpr int resetShift = 35;
constexpr std::uint64_t resetMask = (std::uint64_t{1} << (64 - resetShift)) - 1;

int lengthOf(std::uint64_t state)
{
    return (int) (state & lengthMask);
}

int liveOf(std::uint64_t state)
{
    return (int) ((state >> liveShift) & 1u);
}

bool liveIsPinned(std::uint64_t state)
{
    return (state & pinnedBit) != 0 && (int) ((state >> pinnedTakeShift) & 1u) == liveOf(state);
}

std::uint64_t resetOf(std::uint64_t state)
{
    return state >> resetShift;
}

// Requests from several threads may store their tickets out of order; the latest one stands.
void storeLatest(std::atomic<std::uint64_t>& slot, std::uint64_t ticket)
{
    auto current = slot.load();
    while (current < ticket && ! slot.compare_exchange_weak(current, ticket))
    {
    }
}

std::uint64_t withLiveAndLength(std::uint64_t state, int live, int length)
{
    return (state & ~(lengthMask | (std::uint64_t{1} << liveShift))) | ((std::uint64_t) live << liveShift)
           | (std::uint64_t) (unsigned) length;
}
} // namespace

RecorderAudioSource::RecorderAudioSource(juce::AudioProcessor& processorToUse, int channels, int seconds)
    : processor(processorToUse), maxSeconds(seconds), numChannels(channels)
{
    worker = std::make_unique<RecorderWorker>(
        [this](RecorderWorker::Job job, std::uint64_t ticket) { runFileJob(job, ticket); });
}

RecorderAudioSource::~RecorderAudioSource()
{
    worker.reset(); // finishes a pending save while the recording is still there
}

std::uint64_t RecorderAudioSource::nextTicket()
{
    return tickets.fetch_add(1) + 1;
}

void RecorderAudioSource::prepareToPlay(int samplesPerBlockExpected, double newSampleRate)
{
    // A save or truncation requested before this prepare decides what the file holds.
    worker->waitUntilIdle(60000);
    {
        const std::lock_guard<std::mutex> guard(fileMutex);
        // The host does not process while it prepares, so pending requests can be applied here.
        serviceRequests();
        const int wanted = (int) (maxSeconds * newSampleRate);
        if (lengthOf(takeState.load()) == 0 && wanted > 0)
        {
            for (auto& take : takes)
                if (take.getNumChannels() != numChannels || take.getNumSamples() < wanted)
                {
                    take.setSize(numChannels, wanted, false, true, true);
                    // Touch every page now, so the audio thread does not take the page faults.
                    for (int channel = 0; channel < numChannels; ++channel)
                        juce::FloatVectorOperations::clear(take.getWritePointer(channel), wanted);
                }
            limit = wanted;
        }
        samplesPerBlock = samplesPerBlockExpected;
        sampleRate = newSampleRate;
    }
    reloadedSamples = 0;
    if (reloadTempFile())
        reloadedSamples = getRecordedSamples();
}

void RecorderAudioSource::releaseResources()
{
    const std::lock_guard<std::mutex> guard(fileMutex);
    auto state = takeState.load();
    while (! takeState.compare_exchange_weak(state, withLiveAndLength(state, liveOf(state), 0)))
    {
    }
    playerValid = false;
}

void RecorderAudioSource::serviceRequests()
{
    if (const auto wanted = resetRequested.load(); wanted != resetApplied.load(std::memory_order_relaxed))
        applyReset(wanted);
    if (const auto wanted = rewindRequested.load(); wanted != rewindApplied.load(std::memory_order_relaxed))
    {
        readPosition = 0;
        rewindApplied = wanted;
    }
}

void RecorderAudioSource::applyReset(std::uint64_t ticket)
{
    auto state = takeState.load();
    for (;;)
    {
        // A save still reading the live take keeps it: recording goes on in the other take.
        const int live = liveIsPinned(state) ? 1 - liveOf(state) : liveOf(state);
        auto next = withLiveAndLength(state, live, 0);
        next = (next & ~(resetMask << resetShift)) | ((ticket & resetMask) << resetShift);
        if (takeState.compare_exchange_weak(state, next))
            break;
    }
    playerValid = false;
    resetApplied = ticket;
}

void RecorderAudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    serviceRequests();
    const auto state = takeState.load();
    const int length = lengthOf(state);
    const bool replaced = takeReplaced.exchange(false);
    if (length == 0)
    {
        playerValid = false;
        bufferToFill.clearActiveBufferRegion();
        return;
    }
    // The player covers the recording as it was when it was made, and starts over once it grew.
    if (! playerValid || replaced || length > playLength)
    {
        playLength = length;
        readPosition = 0;
        playerValid = true;
    }

    const auto& take = takes[liveOf(state)];
    auto& out = *bufferToFill.buffer;
    const int channels = juce::jmin(out.getNumChannels(), numChannels);
    for (int channel = channels; channel < out.getNumChannels(); ++channel)
        out.clear(channel, bufferToFill.startSample, bufferToFill.numSamples);
    int done = 0;
    while (done < bufferToFill.numSamples)
    {
        const int n = juce::jmin(bufferToFill.numSamples - done, playLength - readPosition);
        for (int channel = 0; channel < channels; ++channel)
            out.copyFrom(channel, bufferToFill.startSample + done, take, channel, readPosition, n);
        done += n;
        readPosition = (readPosition + n) % playLength; // stays within the loop however long it plays
    }
}

void RecorderAudioSource::addSamples(const juce::AudioBuffer<float>& block)
{
    serviceRequests();
    const int capacity = limit.load();
    const auto state = takeState.load();
    const int length = lengthOf(state);
    const int n = juce::jmin(capacity - length, block.getNumSamples());
    if (n <= 0)
        return;
    auto& take = takes[liveOf(state)];
    // A block narrower than the recorder leaves silence in the channels it lacks.
    const int channels = juce::jmin(numChannels, block.getNumChannels());
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (channel < channels)
            take.copyFrom(channel, length, block, channel, 0, n);
        else
            take.clear(channel, length, n);
    }
    // Publishes the frames; a concurrent pin changes other bits only.
    takeState.fetch_add((std::uint64_t) n);
}

float RecorderAudioSource::getCurrentPostition()
{
    if (! playerValid || playLength == 0 || readPosition == 0)
        return 0.0f;
    const float f = (float) readPosition / (float) playLength;
    return std::floor((f - std::trunc(f)) * 100.0f) / 100.0f;
}

RecorderAudioSource::Request RecorderAudioSource::requestSave()
{
    const auto ticket = nextTicket();
    worker->post(RecorderWorker::Job::save, ticket);
    return {Request::Kind::save, ticket};
}

RecorderAudioSource::Request RecorderAudioSource::reset(bool clearFile)
{
    const auto ticket = nextTicket();
    storeLatest(resetRequested, ticket);
    if (clearFile)
        worker->post(RecorderWorker::Job::truncate, ticket);
    return {Request::Kind::reset, ticket, clearFile};
}

RecorderAudioSource::Request RecorderAudioSource::resetPlayhead()
{
    const auto ticket = nextTicket();
    storeLatest(rewindRequested, ticket);
    return {Request::Kind::rewind, ticket};
}

bool RecorderAudioSource::isFinished(const Request& request) const
{
    switch (request.kind)
    {
    case Request::Kind::save:
        return worker->isDone(RecorderWorker::Job::save, request.ticket);
    case Request::Kind::reset:
        return resetApplied.load() >= request.ticket
               && (! request.clearsFile || worker->isDone(RecorderWorker::Job::truncate, request.ticket));
    case Request::Kind::rewind:
        return rewindApplied.load() >= request.ticket;
    case Request::Kind::none:
        break;
    }
    return true;
}

bool RecorderAudioSource::waitForFileWork(int timeoutMs)
{
    return worker->waitUntilIdle(timeoutMs);
}

void RecorderAudioSource::runFileJob(RecorderWorker::Job job, std::uint64_t ticket)
{
    if (job == RecorderWorker::Job::save)
        writeRecording(ticket);
    else
        clearTempFile();
}

bool RecorderAudioSource::dumpToFile()
{
    return writeRecording(tickets.load() + 1);
}

bool RecorderAudioSource::writeRecording(std::uint64_t saveTicket)
{
    const std::lock_guard<std::mutex> guard(fileMutex);
    // Pin the live take: until the pin is lifted a reset moves recording to the other take, and
    // appending only writes behind the length read here.
    auto state = takeState.load();
    while (! takeState.compare_exchange_weak(
        state, (state & ~(std::uint64_t{1} << pinnedTakeShift)) | pinnedBit
                   | ((std::uint64_t) liveOf(state) << pinnedTakeShift)))
    {
    }
    const auto& take = takes[liveOf(state)];
    int frames = take.getNumChannels() == numChannels ? lengthOf(state) : 0;
    // A reset asked for before this save, but not yet done by the audio thread, empties what the
    // save sees.
    const auto pendingReset = resetRequested.load();
    if (pendingReset < saveTicket && (pendingReset & resetMask) != resetOf(state))
        frames = 0;

    bool written = false;
    const juce::File target(Looper::Settings::tempFile);
    if (target.getParentDirectory().createDirectory())
    {
        juce::TemporaryFile temp(target);
        std::vector<const float*> channels;
        for (int channel = 0; channel < numChannels && frames > 0; ++channel)
            channels.push_back(take.getReadPointer(channel));
        {
            auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile(), fileBufferSize);
            std::unique_ptr<juce::AudioFormatWriter> writer;
            if (stream->openedOk())
                writer.reset(wavFormat.createWriterFor(stream.get(), sampleRate, (unsigned int) numChannels,
                                                       bitsPerSample, {}, 0));
            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                written = (frames == 0 || writer->writeFromFloatArrays(channels.data(), numChannels, frames))
                          && writer->flush();
            }
        } // deleting the writer finishes the header and closes the file
        written = written && temp.overwriteTargetFileWithTemporary();
    }
    takeState.fetch_and(~pinnedBit);
    return written;
}

void RecorderAudioSource::clearTempFile()
{
    const std::lock_guard<std::mutex> guard(fileMutex);
    juce::FileOutputStream stream(juce::File(Looper::Settings::tempFile), fileBufferSize);
    if (stream.openedOk())
    {
        stream.setPosition(0);
        stream.truncate();
    }
}

bool RecorderAudioSource::reloadTempFile()
{
    const std::lock_guard<std::mutex> guard(fileMutex);
    const juce::File file(Looper::Settings::tempFile);
    const int capacity = limit.load();
    auto state = takeState.load();
    if (capacity == 0 || lengthOf(state) != 0 || ! file.existsAsFile() || file.getSize() <= 0)
        return false;

    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader(wavFormat.createReaderFor(stream.get(), false));
    if (reader == nullptr)
        return false;
    stream.release(); // the reader owns it now
    if ((int) reader->numChannels != numChannels || reader->lengthInSamples > capacity || reader->lengthInSamples <= 0)
        return false;

    // Fill the take the audio thread does not use (no save reads it: this holds fileMutex), then
    // hand it over in one exchange, unless recording started meanwhile.
    const int length = (int) reader->lengthInSamples;
    const int spare = 1 - liveOf(state);
    if (! reader->read(&takes[spare], 0, length, 0, true, true))
        return false;
    while (lengthOf(state) == 0 && liveOf(state) != spare)
    {
        if (takeState.compare_exchange_weak(state, withLiveAndLength(state, spare, length)))
        {
            takeReplaced = true;
            return true;
        }
    }
    return false;
}

int RecorderAudioSource::getRecordedSamples() const
{
    return lengthOf(takeState.load());
}

double RecorderAudioSource::getSampleRate() const
{
    const std::lock_guard<std::mutex> guard(fileMutex);
    return sampleRate;
}
