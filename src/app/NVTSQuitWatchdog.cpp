#include "app/NVTSQuitWatchdog.h"

#include "audio-toolbox/EffectGuard.h"
#include "portable-core/log/DebugPrint.h"

#include <cstdio>
#include <cstdlib>

NPL_DBG_MODULE("NVTSApplication");

NVTSQuitWatchdog::NVTSQuitWatchdog(std::function<bool()> renderStuck, std::function<void()> leave)
    : NVTSQuitWatchdog(Timing{}, std::move(renderStuck), std::move(leave))
{
}

NVTSQuitWatchdog::NVTSQuitWatchdog(Timing timing, std::function<bool()> renderStuck, std::function<void()> leave)
    : mTiming(timing),
      mRenderStuck(renderStuck ? std::move(renderStuck) : [] { return AudioEffectGuard::hungRenders() > 0; }),
      mLeave(leave ? std::move(leave) : [] {
          std::fflush(nullptr);
          std::_Exit(0);
      })
{
}

NVTSQuitWatchdog::~NVTSQuitWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
        mArmed = false;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void NVTSQuitWatchdog::Arm()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mArmed)
        return;
    mArmed = true;
    mArmedAt = Clock::now();
    if (!mThread.joinable())
        mThread = std::thread([this] { Watch(); });
    mWake.notify_all();
}

void NVTSQuitWatchdog::Disarm()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mArmed = false;
    }
    mWake.notify_all();
}

void NVTSQuitWatchdog::Watch()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mArmed || mEnding; });
        if (mEnding)
            return;
        mWake.wait_for(lock, mTiming.check, [this] { return !mArmed || mEnding; });
        if (!mArmed || mEnding)
            continue;
        const Clock::duration held = Clock::now() - mArmedAt;
        if (held < mTiming.stuckGrace)
            continue;
        const bool stuck = mRenderStuck();
        if (!stuck && held < mTiming.limit)
            continue;
        const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(held).count();
        if (stuck)
            NPL_ERR("the quit waited %lld ms for a render stuck inside an effect: leaving without stopping the audio",
                    milliseconds);
        else
            NPL_ERR("the quit has not gone through for %lld ms: leaving without the rest of it", milliseconds);
        mLeave();
        mArmed = false;  // reached only when the leave handed in by a test returns
    }
}
