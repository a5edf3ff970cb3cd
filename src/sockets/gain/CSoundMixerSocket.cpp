/*
 * Produces one stream by reading its sources in passes. DoRead works on a private copy of the
 * source list; for each source it takes over pending changes, classifies the gain, reads the
 * frames and adds them to the sum. The first source sets the length of a pass, and the others are
 * read for at most as many frames. The limiter runs once per pass, on the complete sum, because
 * limiting partial sums would give a different result. m_position follows the frames delivered and
 * places sources that have no offset yet.
 */
#include "sockets/gain/CSoundMixerSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/data/ByteSwap.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/gain/CGainSection.h"
#include "sockets/sideband/CSidebandMergeHelper.h"
#include "sockets/time/LXClock.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int64_t kMinimumSourceWait = 5'000'000;  // ns between checks for enough sources

void ShortsToFloats(float* out, const int16_t* in, Int64 samples, bool swapped)
{
    for (Int64 i = 0; i < samples; ++i)
        out[i] = static_cast<float>(swapped ? SwappedInt16(in[i]) : in[i]) * (1.0f / 32768.0f);
}

void FloatsToShorts(int16_t* out, const float* in, Int64 samples, bool swapped)
{
    for (Int64 i = 0; i < samples; ++i) {
        const float scaled = std::nearbyint(in[i] * 32768.0f);
        // The clamp must come before the cast, since a float outside the int16 range has no
        // defined conversion. 1.0 scales to 32768 and is stored as 32767, while -1.0 fits exactly
        // as -32768.
        const auto value = static_cast<int16_t>(scaled >= 32767.0f ? 32767.0f : (scaled <= -32768.0f ? -32768.0f : scaled));
        out[i] = swapped ? SwappedInt16(value) : value;
    }
}

// Called from the base initialiser, so bad arguments throw before any member is built. With a
// chunk of 0, passes in DoRead would ask for no frames and its loop would never advance.
CSoundTraits CheckedMixerTraits(const CSoundTraits& traits, Int64 chunk)
{
    if (traits.GetChannels() > CGainUnit::kMaxChannels || chunk < 1)
        NPLThrow(kSocketParameterError);
    return CSoundMixerSocket::MixerTraits(traits);
}

// Picks the mixer's format from its sources. A lone source offers its own sample type, which
// MixerTraits may still replace; two or more are mixed in float with the channels and rate of the
// first. With no sources the result is stereo float at 44100.
CSoundTraits ArrayTraits(int count, const CCountedPtr<CSoundPullSocket>* sources)
{
    if (count < 1)
        return CSoundTraits(CSampleType(6), 2, 44100);
    if (!sources[0])
        NPLThrow(kNPLResultInvalidPointer);
    if (count == 1)
        return *sources[0];
    return CSoundTraits(CSampleType(6), sources[0]->GetChannels(), sources[0]->GetSampleRate());
}

}  // namespace

CSoundTraits CSoundMixerSocket::MixerTraits(const CSoundTraits& traits)
{
    const int32_t id = traits.GetSampleType().GetId();
    // Ids 2 and 14, plain and byte-swapped int16, are kept. Every other type becomes float, so
    // sources of another type have to be converted before they can join.
    return CSoundTraits(CSampleType(id == 2 || id == 14 ? id : 6), traits.GetChannels(), traits.GetSampleRate());
}

// The buffers start without frames. A frame of m_sum or m_floatSource is one 4-byte float per
// channel, so 8 bytes for stereo.
CSoundMixerSocket::CSoundMixerSocket(const CSoundTraits& traits, int minimumSourceCount, double limitThresholdDB,
                                     Int64 chunk, Int64 startPosition,
                                     const CCountedPtr<CSidebandMergeHelper>& mergeHelper, LimitMode limitMode,
                                     double silenceLevelDB)
    : CSoundPullSocket(CheckedMixerTraits(traits, chunk)), m_mix(GetDataTraits(), 0, false), m_chunk(chunk),
      m_limitThreshold(CGainSection::DBToLevel(limitThresholdDB)), m_silenceLevelDB(silenceLevelDB),
      m_silenceLevel(CGainSection::DBToLevel(silenceLevelDB)), m_position(startPosition),
      m_minimumSourceCount(minimumSourceCount), m_mergeHelper(mergeHelper), m_limitMode(limitMode),
      m_sum(CDataTraits::Raw(4 * GetChannels()), 0, false),
      m_floatSource(CDataTraits::Raw(4 * GetChannels()), 0, false)
{
}

CSoundMixerSocket::CSoundMixerSocket(int count, const CCountedPtr<CSoundPullSocket>* sources, int minimumSourceCount,
                                     double limitThresholdDB, Int64 chunk, Int64 startPosition,
                                     const CCountedPtr<CSidebandMergeHelper>& mergeHelper, LimitMode limitMode,
                                     double silenceLevelDB)
    : CSoundMixerSocket(ArrayTraits(count, sources), minimumSourceCount, limitThresholdDB, chunk, startPosition,
                        mergeHelper, limitMode, silenceLevelDB)
{
    if (count >= 2)
        if (const int32_t grown = m_mix.Realloc(m_chunk, false, nullptr, false); grown < 0)
            NPLThrow(grown);
    for (int i = 0; i < count; ++i) {
        CCountedPtr<CSoundMixerSource> source(new CSoundMixerSource(*this, sources[i], kInt64Unknown,
                                                                    CSoundMixerSource::kReadWhenMuted, 0.0, false));
        const int32_t inserted = InsertSource(source, 1000000000);
        if (inserted != 0)
            NPLThrow(inserted);
    }
}

CSoundMixerSocket::~CSoundMixerSocket() = default;

bool CSoundMixerSocket::IsShortMixer() const
{
    return GetSampleType().GetId() != 6;
}

int32_t CSoundMixerSocket::InsertSource(const CCountedPtr<CSoundMixerSource>& source, int index)
{
    if (!source || !source->GetInput())
        return kSocketParameterError;
    const CSoundPullSocket& input = *source->GetInput();
    // The mixing loops take source samples to be in the mixer's own format and convert nothing but
    // 16-bit to float. A source built for a mixer with other traits must therefore be refused
    // here.
    if (&input != this && (input.GetSampleType().GetId() != GetSampleType().GetId() ||
                           input.GetChannels() != GetChannels() || input.GetSampleRate() != GetSampleRate()))
        return kSocketParameterError;
    try {
        CBarebonesSpinLocker lock(&m_listLock);
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            return kSocketParameterError;
        const auto count = static_cast<int>(m_sources.size());
        // With 3 sources, index 1 inserts before the second one, and index 7 is cut to 3, the end.
        const int at = index <= 0 ? 0 : std::min(index, count);
        m_sources.insert(m_sources.begin() + at, source);
    } catch (const std::bad_alloc&) {
        return kNPLResultOutOfMemory;
    }
    return 0;
}

void CSoundMixerSocket::RemoveSource(const CCountedPtr<CSoundMixerSource>& source)
{
    CCountedPtr<CSoundMixerSource> released;  // released outside the lock
    CBarebonesSpinLocker lock(&m_listLock);
    const auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it == m_sources.end())
        return;
    released = *it;
    // A read in progress may still hold the source in its snapshot, so it can be heard until that
    // read ends.
    m_sources.erase(it);
    lock.Release();
}

int CSoundMixerSocket::GetSourceCount() const
{
    CBarebonesSpinLocker lock(&m_listLock);
    return static_cast<int>(m_sources.size());
}

int32_t CSoundMixerSocket::AddSource(const CCountedPtr<CSoundPullSocket>& source, bool startNow, bool first,
                                     CSoundMixerSource::ReadWhenMutedMode mode, double volumeDB)
{
    try {
        CCountedPtr<CSoundMixerSource> added(
            new CSoundMixerSource(*this, source, startNow ? kInt64Unknown : 0, mode, volumeDB, false));
        return InsertSource(added, first ? 0 : 1000000000);
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return kNPLResultOutOfMemory;
    }
}

// Hands out a counted reference, so the source stays alive even if another thread removes it from
// the list before the caller is done with it.
CCountedPtr<CSoundMixerSource> CSoundMixerSocket::SourceAt(int index) const
{
    CBarebonesSpinLocker lock(&m_listLock);
    if (index < 0 || index >= static_cast<int>(m_sources.size()))
        return nullptr;
    return m_sources[static_cast<size_t>(index)];
}

void CSoundMixerSocket::ChangeVolume(int index, double volumeDB, double rateDB, bool linear)
{
    if (const auto source = SourceAt(index))
        source->ChangeVolume(volumeDB, rateDB, linear);
}

void CSoundMixerSocket::ChangeChannelVolumes(int index, const double* volumesDB, double rateDB, bool linear)
{
    if (const auto source = SourceAt(index))
        source->ChangeChannelVolumes(volumesDB, rateDB, linear);
}

void CSoundMixerSocket::ChangeOffset(int index, Int64 offset)
{
    if (const auto source = SourceAt(index))
        source->ChangeOffset(offset);
}

// Copies the list under the lock only when m_snapshot already has room, so no memory is allocated
// while other threads spin. After making room the size is checked again, since sources may have
// been added meanwhile.
bool CSoundMixerSocket::TakeSnapshot()
{
    for (;;) {
        size_t needed;
        {
            CBarebonesSpinLocker lock(&m_listLock);
            needed = m_sources.size();
            if (m_snapshot.capacity() >= needed) {
                m_snapshot.assign(m_sources.begin(), m_sources.end());
                return true;
            }
        }
        // The list grew since the last read: make room outside the lock, then copy again.
        try {
            m_snapshot.reserve(needed + 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
}

// The length comes from the first source alone, whose end also ends a read. Its offset moves that
// end: 1000 frames at offset 200 give 1200. A source not yet placed is counted from the present
// mixer position.
Int64 CSoundMixerSocket::DoGetFrameCount() const
{
    CCountedPtr<CSoundMixerSource> first;
    {
        CBarebonesSpinLocker lock(&m_listLock);
        if (m_sources.empty())
            return kInt64Unknown;
        first = m_sources.front();
    }
    const Int64 count = first->GetInput()->GetFrameCount();
    if (count == kInt64Unknown || count == kInt64Default)
        return count;
    const Int64 offset = first->GetOffset();
    return count + (offset == kInt64Unknown ? m_position : offset);
}

Int64 CSoundMixerSocket::DoRead(const CSocketReadRequest& request)
{
    const CSocketReadRequest& r = request;
    if (r.position != kInt64Unknown && r.position != kInt64Default)
        m_position = r.position;

    // Asks for the count again after each 5 ms sleep, because sources are added from other
    // threads. A minimum of 0 never waits.
    while (GetSourceCount() < m_minimumSourceCount) {
        if (!LXClock::InterruptibleSleep(r.deadline, r.controlAgent, LXDuration{kMinimumSourceWait})) {
            r.SetResult(kSocketTimedOut, 0, false);
            return r.Emit();
        }
    }
    if (!TakeSnapshot()) {
        r.SetResult(kNPLResultOutOfMemory, 0, false);
        return r.Emit();
    }
    // Clearing the copy on every way out lets go of removed sources when the read ends, while the
    // vector keeps its capacity for the next TakeSnapshot.
    struct ReleaseSnapshot {
        std::vector<CCountedPtr<CSoundMixerSource>>& list;
        ~ReleaseSnapshot() { list.clear(); }
    } releaseSnapshot{m_snapshot};

    CFrameOps* ops = GetFrameOps();
    const auto count = static_cast<int>(m_snapshot.size());
    // An empty mixer delivers silence as a full, successful read, so the stream does not end
    // before a source is added.
    if (count == 0) {
        ops->Clear(r.buffer, r.requested);
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }

    // 16-bit mixers sum in float: every source at its gain, one conversion at the end.
    const bool shortMixer = IsShortMixer();
    const bool swapped = GetSampleType().GetId() == 14;
    const int channels = GetChannels();
    const CSoundTraits floatTraits(CSampleType(6), channels, GetSampleRate());
    const bool several = count > 1;
    if (several || shortMixer) {
        int32_t grown = 0;
        if (several && m_mix.GetCount() < m_chunk)
            grown = m_mix.Realloc(m_chunk, false, nullptr, false);
        if (grown == 0 && shortMixer && m_sum.GetCount() < m_chunk)
            grown = m_sum.Realloc(m_chunk, false, nullptr, false);
        if (grown == 0 && shortMixer && several && m_floatSource.GetCount() < m_chunk)
            grown = m_floatSource.Realloc(m_chunk, false, nullptr, false);
        if (grown < 0) {
            r.SetResult(grown, 0, false);
            return r.Emit();
        }
    }

    const bool t1 = m_limitMode == kLimitAlways || m_snapshot.front()->GetLimit();
    Int64 running = r.position;
    Int64 done = 0;
    while (done < r.requested) {
        Int64 n = r.requested - done;
        // The work buffers hold one chunk, so passes are cut to it: 2500 frames with a chunk of
        // 1000 take passes of 1000, 1000 and 500.
        if (several || shortMixer)
            n = std::min(n, m_chunk);
        const Int64 childPosition = running == kInt64Default ? r.position : running;
        CSidebandList passBands;
        CSoundMixerSource& first = *m_snapshot.front();
        first.ApplyChanges();
        const auto firstState = first.GetAudibleState(channels, m_silenceLevel);
        const CFramePointer out = r.buffer.Advanced(done);
        // Each pass needs a fresh child request, because ReadFromSource shifts the position in it
        // by the source's offset.
        const CSocketReadRequest firstRead(r, out, n, &passBands, false);
        firstRead.position = childPosition;
        // The first source is never given permission to skip, so when muted it is still read
        // unless its mode skips without asking. The clamp keeps a count outside 0 to n away from
        // the sample loops below.
        const Int64 g = std::clamp<Int64>(first.ReadFromSource(firstRead, m_position, firstState != CSoundMixerSource::kSilent, false), 0, n);
        const bool firstLimit = !several && t1;
        CGainUnit* firstUnit = &first.GetGainUnit();
        auto* sum = static_cast<float*>(m_sum.GetAddress());
        if (shortMixer) {
            if (firstState == CSoundMixerSource::kSilent) {
                // Further sources are added to what stands here, so silence has to be written out.
                std::fill(sum, sum + g * channels, 0.0f);
            } else {
                ShortsToFloats(sum, static_cast<const int16_t*>(out.address), g * channels, swapped);
                CGainUnit::FadeBuffer(sum, nullptr, false, static_cast<int>(g), floatTraits, &firstUnit, 1,
                                      m_limitThreshold, m_silenceLevel);
            }
        } else if (firstState == CSoundMixerSource::kSilent) {
            ops->Clear(out, g);
        } else if (firstState == CSoundMixerSource::kFade || firstLimit) {
            CGainUnit::FadeBuffer(out.address, nullptr, firstLimit, static_cast<int>(g), *this, &firstUnit, 1,
                                  m_limitThreshold, m_silenceLevel);
        }

        // Starts from the mode and the first source, and any further source may still switch it
        // on. When the last one is mixed, every source's wish has been seen.
        bool limitLast = m_limitMode == kLimitSeveral || t1;
        bool shortPass = false;
        for (int i = 1; g >= 1 && i < count; ++i) {
            CSoundMixerSource& source = *m_snapshot[static_cast<size_t>(i)];
            source.ApplyChanges();
            if (source.GetLimit())
                limitLast = true;
            const bool last = i == count - 1;
            const bool limiter = last && limitLast;
            const auto state = source.GetAudibleState(channels, m_silenceLevel);
            CSidebandList bands;
            const CSocketReadRequest read(r, m_mix.GetPointer(), g, &bands, false);
            read.position = childPosition;
            // A merge helper is given the sidebands of muted sources too, so permission to skip is
            // granted only without one.
            Int64 l = std::clamp<Int64>(
                source.ReadFromSource(read, m_position, state != CSoundMixerSource::kSilent, !m_mergeHelper), 0, g);
            if (m_mergeHelper)
                m_mergeHelper->MergeSidebands(passBands, first.GetInput().get(), bands, source.GetInput().get(), g,
                                              running);
            if (l < g) {
                shortPass = true;
                if (limiter && !shortMixer) {
                    // The limiter has to cover the whole sum, also past the end of this source, so
                    // the missing part becomes zeros. With g 1000 and l 600, 400 frames are
                    // cleared and l is raised to 1000.
                    ops->Clear(m_mix.GetPointer().Advanced(l), g - l);
                    l = g;
                }
            }
            CGainUnit* unit = &source.GetGainUnit();
            if (shortMixer) {
                // A silent source can be passed over even when it is last, because in a 16-bit
                // mixer the limiter runs after this loop.
                if (l <= 0 || state == CSoundMixerSource::kSilent)
                    continue;
                auto* in = static_cast<float*>(m_floatSource.GetAddress());
                ShortsToFloats(in, static_cast<const int16_t*>(m_mix.GetAddress()), l * channels, swapped);
                CGainUnit::FadeBuffer(sum, in, false, static_cast<int>(l), floatTraits, &unit, 1, m_limitThreshold,
                                      m_silenceLevel);
            } else if (l > 0 && (state != CSoundMixerSource::kSilent || limiter)) {
                // A silent last source still goes through here when it carries the limiter, or the
                // sum of the others would stay unlimited.
                CGainUnit::FadeBuffer(out.address, m_mix.GetAddress(), limiter, static_cast<int>(l), *this, &unit, 1,
                                      m_limitThreshold, m_silenceLevel);
            }
        }
        if (shortMixer) {
            // With no units there is no gain to apply, so this call is for the limiter alone.
            if (several ? limitLast : firstLimit)
                CGainUnit::FadeBuffer(sum, nullptr, true, static_cast<int>(g), floatTraits, nullptr, 0, m_limitThreshold,
                                      m_silenceLevel);
            FloatsToShorts(static_cast<int16_t*>(out.address), sum, g * channels, swapped);
        }

        *r.sidebandList << passBands;
        done += g;
        m_position += g;
        if (running != kInt64Unknown && running != kInt64Default)
            running += g;
        if (r.SetResult(firstRead, done, false) != 0)
            break;
        // When a further source ran short, the frames of this pass still count in full, but the
        // read stops here.
        if (shortPass) {
            r.SetResult(kSocketEndOfStream, done, false);
            break;
        }
        if (g < n)
            break;
    }
    // A result that nothing has set becomes success, for instance when 0 frames were requested and
    // the loop never ran.
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = std::min(done, r.requested);
    return r.Emit();
}
