#pragma once
// Pacing of the playback timer: after a tick of tickMs the next one waits the interval minus
// the tick's time, but at least 10 ms, so a slow paint slows playback instead of dropping
// frames.
#include <algorithm>
#include <cstdint>

inline constexpr int32_t kAniTimerInterval = 20; // ms
inline constexpr int32_t kMinimumTickPause = 10; // ms

inline int32_t NextTickDelay(int32_t intervalMs, int64_t tickMs)
{
    const int64_t pause = static_cast<int64_t>(intervalMs) - std::max<int64_t>(tickMs, 0);
    return static_cast<int32_t>(std::max<int64_t>(kMinimumTickPause, pause));
}
