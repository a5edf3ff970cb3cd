/*
 * Casts each tag to CBitstreamTagPTS and answers from that object's times and flags. A null tag
 * and a tag of another type both fail the cast, so every method handles the two in the same
 * branch. Both CloneTag overloads copy through rc_Dup, and the one that takes a stamp also shifts
 * the copy.
 */
#include "sockets/tags/CBitstreamTagManager.h"

namespace {

const CBitstreamTagPTS* AsPTS(const CCountedPtr<CBitstreamTag>& tag)
{
    return dynamic_cast<const CBitstreamTagPTS*>(tag.get());
}

}  // namespace

bool CBitstreamPTSTagManager::IsInitialFillContent(const CCountedPtr<CBitstreamTag>& tag) const
{
    const CBitstreamTagPTS* pts = AsPTS(tag);
    return pts != nullptr && pts->IsInitialFillContent();
}

CPlaybackInterval CBitstreamPTSTagManager::GetTagPlaybackInterval(const CCountedPtr<CBitstreamTag>& tag,
                                                                  const CDuration* duration, bool) const
{
    CPlaybackInterval interval;
    const CBitstreamTagPTS* pts = AsPTS(tag);
    if (pts == nullptr) {
        interval.sample = CTimeInterval(CTimeValue::NotSet(), CTimeValue::NotSet());
        interval.presentation = interval.sample;
        interval.dts = CTimeValue::NotSet();
        interval.qts = CTimeValue::NotSet();
        return interval;
    }
    const CTimeValue start(pts->GetPTS(), 0.0);
    CTimeValue end = start;
    // An unset PTS is negative, and adding a duration could turn it into an end that looks set,
    // such as -1 + 10 = 9.
    if (duration != nullptr && pts->GetPTS() >= 0)
        end = start + *duration;
    interval.sample = CTimeInterval(start, end);
    interval.presentation = CTimeInterval(start, end);
    interval.dts = CTimeValue(pts->GetDTS(), 0.0);
    interval.qts = CTimeValue(pts->GetQTS(), 0.0);
    return interval;
}

CTimeStamp CBitstreamPTSTagManager::GetTagTimestamp(const CCountedPtr<CBitstreamTag>& tag) const
{
    const CBitstreamTagPTS* pts = AsPTS(tag);
    return CTimeStamp(CTimeValue(pts != nullptr ? pts->GetPTS() : -1, 0.0));
}

CCountedPtr<CBitstreamTag> CBitstreamPTSTagManager::CloneTag(const CCountedPtr<CBitstreamTag>& tag) const
{
    // The stamp of -1 fails the other overload's whole >= 0 test, so times and flags stay as
    // copied.
    return CloneTag(tag, CTimeStamp(CTimeValue(-1, 0.0)), -1, true);
}

CCountedPtr<CBitstreamTag> CBitstreamPTSTagManager::CloneTag(const CCountedPtr<CBitstreamTag>& tag,
                                                             const CTimeStamp& stamp, int, bool) const
{
    const CBitstreamTagPTS* pts = AsPTS(tag);
    if (pts == nullptr)
        return nullptr;
    const CCountedPtr<CCountedObject> duplicate = pts->rc_Dup();
    CCountedPtr<CBitstreamTagPTS> copy(dynamic_cast<CBitstreamTagPTS*>(duplicate.get()));
    if (!copy)
        return nullptr;
    // The shift runs on the copy, so a refusal leaves the caller's tag alone. With PTS 600, DTS
    // 500 and stamp 900, the delta of 300 also moves the DTS, to 800.
    if (stamp.whole >= 0 && !copy->SynthesizeShift(stamp.whole - copy->GetPTS(), false))
        return nullptr;
    return CCountedPtr<CBitstreamTag>(copy);
}
