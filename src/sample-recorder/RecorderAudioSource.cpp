#include "sample-recorder/RecorderAudioSource.h"

#include "sample-recorder/Looper.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Frames a recording of `frames` frames at `fromRate` has at `toRate`.
int convertedLength(std::int64_t frames, double fromRate, double toRate)
{
    return (int) std::llround((double) frames * toRate / fromRate);
}

// Zero-phase low-pass (a biquad run forwards, then backwards), so that converting to a lower rate
// does not fold what lies above the new Nyquist frequency back into the band. The recording is
// one period of a loop: each pass first runs over the loop's other end, so the seam stays clean.
void lowPassLoopBothWays(float* samples, int frames, double rate, double cutoff)
{
    const int settle = juce::jmin(frames, 8192);
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::IIRFilter filter;
        filter.setCoefficients(juce::IIRCoefficients::makeLowPass(rate, cutoff));
        std::vector<float> lead(samples + frames - settle, samples + frames);
        filter.processSamples(lead.data(), settle);
        filter.processSamples(samples, frames);
        std::reverse(samples, samples + frames);
    }
}

// Converts the first `frames` frames of every channel of `source` from `fromRate` to `toRate`
// into `target`, reading the recording as one period of a loop, so that its seam stays seamless
// and its length in seconds is kept. Returns the frames written, at most `capacity` (rounding may
// make 20 seconds one frame more than the limit at the new rate). The interpolator is JUCE's
// 4-point Lagrange one (its windowed-sinc interpolator does not reproduce its input in this JUCE
// version).
int convertLoopRate(const juce::AudioBuffer<float>& source, int frames, double fromRate,
                    juce::AudioBuffer<float>& target, int capacity, double toRate)
{
    const int outFrames = juce::jmin(capacity, target.getNumSamples(), convertedLength(frames, fromRate, toRate));
    if (frames <= 0 || outFrames <= 0)
        return 0;
    const double speed = fromRate / toRate; // input frames per output frame
    const int channels = juce::jmin(source.getNumChannels(), target.getNumChannels());
    // The interpolator answers input frame n once it has read frame n + latency, and looks back
    // over `history` frames: it first reads the loop's end, then starts `latency` frames in, so
    // that output frame 0 is input frame 0.
    constexpr int latency = 2;
    constexpr int history = 5;
    const int start = latency % frames;
    std::vector<float> filtered;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* input = source.getReadPointer(channel);
        if (speed > 1.0)
        {
            filtered.assign(input, input + frames);
            lowPassLoopBothWays(filtered.data(), frames, fromRate, 0.45 * toRate);
            input = filtered.data();
        }
        juce::LagrangeInterpolator interpolator;
        float lead[history], unused[history];
        for (int i = 0; i < history; ++i)
            lead[i] = input[((start - history + i) % frames + frames) % frames];
        interpolator.process(1.0, lead, unused, history);
        interpolator.process(speed, input + start, target.getWritePointer(channel), outFrames, frames - start, frames);
    }
    for (int channel = channels; channel < target.getNumChannels(); ++channel)
        target.clear(channel, 0, outFrames);
    return outFrames;
}

// Sizes a take to at least `frames` frames (the memory only grows) and touches every page now,
// so the audio thread takes no page faults when it writes there.
void reserveTake(juce::AudioBuffer<float>& take, int channels, int frames)
{
    if (take.getNumChannels() == channels && take.getNumSamples() >= frames)
        return;
    take.setSize(channels, frames, false, true, true);
    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::clear(take.getWritePointer(channel), frames);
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
        if (wanted > 0)
        {
            if (lengthOf(takeState.load()) > 0 && newSampleRate != sampleRate)
                convertRecording(newSampleRate, wanted);
            for (auto& take : takes)
                reserveTake(take, numChannels, wanted);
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

void RecorderAudioSource::convertRecording(double newSampleRate, int capacity)
{
    // Only prepareToPlay calls this, holding fileMutex, while the host does not process: the
    // loop player's state can be adjusted here.
    auto state = takeState.load();
    const int live = liveOf(state);
    const int spare = 1 - live;
    reserveTake(takes[spare], numChannels, capacity);
    const int length = convertLoopRate(takes[live], lengthOf(state), sampleRate, takes[spare], capacity, newSampleRate);
    while (! takeState.compare_exchange_weak(state, withLiveAndLength(state, spare, length)))
    {
    }
    // Playback goes on at the same place in the loop.
    if (playerValid && length > 0)
    {
        const double scale = newSampleRate / sampleRate;
        playLength = juce::jlimit(1, length, convertedLength(playLength, sampleRate, newSampleRate));
        readPosition = juce::jlimit(0, playLength - 1, (int) (readPosition * scale));
    }
    else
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
    // A file of another rate is converted to this one, so that it loops at its own speed; it must
    // fit the limit once converted.
    const double fileRate = reader->sampleRate;
    if ((int) reader->numChannels != numChannels || reader->lengthInSamples <= 0 || fileRate <= 0.0
        || reader->lengthInSamples > std::numeric_limits<int>::max()
        || convertedLength(reader->lengthInSamples, fileRate, sampleRate) > capacity)
        return false;

    // Fill the take the audio thread does not use (no save reads it: this holds fileMutex), then
    // hand it over in one exchange, unless recording started meanwhile.
    const int fileLength = (int) reader->lengthInSamples;
    const int spare = 1 - liveOf(state);
    int length = fileLength;
    if (fileRate == sampleRate)
    {
        if (! reader->read(&takes[spare], 0, fileLength, 0, true, true))
            return false;
    }
    else
    {
        juce::AudioBuffer<float> file(numChannels, fileLength);
        if (! reader->read(&file, 0, fileLength, 0, true, true))
            return false;
        length = convertLoopRate(file, fileLength, fileRate, takes[spare], capacity, sampleRate);
        if (length == 0)
            return false;
    }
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
