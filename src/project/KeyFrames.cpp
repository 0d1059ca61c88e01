// The key-frame table: the switches, the playback step, the reduction percentage, and the
// search for the key frames around a frame that the preview and the optimizer blend.
#include "project/TTarvo_Application.h"

#include "base/VorError.h"

#include <algorithm>

bool TTarvo_Application::TurnFrameOn(int32_t i)
{
    TVorMesh* frame = Frame(i);
    if (!frame) return false;
    frame->KeyFrame = 1;
    return true;
}

bool TTarvo_Application::TurnFrameOff(int32_t i)
{
    TVorMesh* frame = Frame(i);
    if (!frame) return false;
    frame->KeyFrame = 0;
    return true;
}

void TTarvo_Application::TurnOnEveryN(int32_t n)
{
    // A step of 0 or less would never carry the loop below to its end.
    if (n <= 0) throw TVorError("Please enter a value for N greater than 1");
    const auto count = static_cast<int64_t>(Frames.size());
    // Adds to the key frames already on: 10 frames and n = 4 switch on 0, 4 and 8. The 64-bit
    // index cannot overflow when a large n is added.
    for (int64_t i = 0; i < count; i += n)
        TurnFrameOn(static_cast<int32_t>(i));
}

void TTarvo_Application::NextFrame()
{
    CurrentFrame += 1;
    // Past the last frame playback starts over: with 5 frames, 4 is followed by 0. An empty list
    // stays at 0.
    if (CurrentFrame < 0 || static_cast<std::size_t>(CurrentFrame) >= Frames.size())
        CurrentFrame = 0;
}

int32_t TTarvo_Application::ReductionPercent() const
{
    const auto count = static_cast<int64_t>(Frames.size());
    if (count == 0) return 0;
    const auto on = static_cast<int64_t>(std::count_if(
        Frames.begin(), Frames.end(), [](const auto& frame) { return frame && frame->KeyFrame; }));
    // The division rounds the key frames' share down, so the reduction rounds up: 1 key frame of 3
    // gives 100 - 33 = 67. Missing frames count in the total but never as switched on.
    return static_cast<int32_t>(100 - (on * 100) / count);
}

TTarvo_Application::KeyFramePair TTarvo_Application::FindKeyFrames(int32_t f, bool keysOnly) const
{
    KeyFramePair pair;
    // A key frame, or any loaded frame when keysOnly is false, stands for itself: both ends are
    // the same object, null if the frame has none, and the factor keeps its default.
    if (const TVorMesh* frame = Frame(f); frame && (frame->KeyFrame == 1 || !keysOnly)) {
        pair.A = pair.B = frame->Objects.empty() ? nullptr : frame->Objects.front().get();
        return pair;
    }
    const auto count = static_cast<int32_t>(Frames.size());
    const auto isOn = [this](int32_t i) {
        const TVorMesh* frame = Frame(i);
        return frame && frame->KeyFrame == 1;
    };
    int32_t p = -1;
    // The clamp lets an f beyond the list start its search at the last frame; the forward search
    // likewise starts at 0 for a negative f.
    for (int32_t i = std::min(f - 1, count - 1); i >= 0; --i)
        if (isOn(i)) {
            p = i;
            break;
        }
    int32_t n = -1;
    for (int32_t i = std::max(f + 1, 0); i < count; ++i)
        if (isOn(i)) {
            n = i;
            break;
        }

    // Before the first key frame the base mesh stands at frame 0; after the last key frame
    // the animation holds it.
    const TVorMeshObject* first = nullptr;
    // With f = 3 and the first key frame at 5, the blend runs from the base mesh at 0 to frame 5,
    // even if a frame 0 is loaded but switched off.
    if (p == -1) {
        p = 0;
        first = Model->Objects.empty() ? nullptr : Model->Objects.front().get();
    } else {
        first = Frame(p)->Objects.front().get();
    }
    const TVorMeshObject* second = first;
    // Without a later key frame both ends are the same object; without any key frame at all, both
    // are the base mesh and p and n are 0.
    if (n == -1)
        n = p;
    else
        second = Frame(n)->Objects.front().get();

    pair.A = first;
    pair.B = second;
    pair.Factor = MakeInterpolationFactor(p, n, f);
    return pair;
}
