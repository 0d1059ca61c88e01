#pragma once
// Playback at the scene's rate: the frame shown is the one due by the clock since playback
// started, whatever a paint costs, so a slow paint skips frames instead of slowing the
// animation down; and the rate the paints reached over the last second.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

class TPlaybackClock {
  public:
    // Playback starts (or goes on from a new place) at frame at nowMs, fps frames a second.
    void Start(int32_t frame, int64_t nowMs, double fps)
    {
        frame_ = frame;
        startMs_ = nowMs;
        fps_ = fps > 0 && std::isfinite(fps) ? fps : 1.0;
    }
    double Fps() const { return fps_; }

    // The frame due at nowMs, wrapping to 0 after frameCount - 1.
    int32_t FrameAt(int64_t nowMs, int32_t frameCount) const
    {
        if (frameCount <= 0) return 0;
        const int64_t advanced = FramesSinceStart(nowMs);
        return static_cast<int32_t>((static_cast<int64_t>(frame_) + advanced) % frameCount);
    }

    // Milliseconds from nowMs until the next frame is due (at least 1).
    int32_t UntilNextFrame(int64_t nowMs) const
    {
        const int64_t next = FramesSinceStart(nowMs) + 1;
        const auto dueMs =
            static_cast<int64_t>(std::ceil(static_cast<double>(startMs_) + next * 1000.0 / fps_));
        return static_cast<int32_t>(std::clamp<int64_t>(dueMs - nowMs, 1, 1000));
    }

  private:
    int64_t FramesSinceStart(int64_t nowMs) const
    {
        const double elapsed = static_cast<double>(std::max<int64_t>(0, nowMs - startMs_));
        // A frame is due at its exact millisecond, not one tick later.
        return static_cast<int64_t>(std::floor(elapsed * fps_ / 1000.0 + 1e-9));
    }

    int32_t frame_ = 0;
    int64_t startMs_ = 0;
    double fps_ = 24.0;
};

// Frames drawn per second, over the last second.
class TRateMeter {
  public:
    void Reset() { shown_.clear(); }
    void Shown(int64_t nowMs)
    {
        shown_.push_back(nowMs);
        while (shown_.size() > 2 && shown_.front() < nowMs - 1000)
            shown_.pop_front();
    }
    // 0 until two frames have been drawn.
    double Rate() const
    {
        if (shown_.size() < 2 || shown_.back() <= shown_.front()) return 0.0;
        return static_cast<double>(shown_.size() - 1) * 1000.0 /
               static_cast<double>(shown_.back() - shown_.front());
    }

  private:
    std::deque<int64_t> shown_;
};
