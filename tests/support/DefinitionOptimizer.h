#pragma once
// The key-frame optimizer as defined, one error measured alone after the other, with nothing
// shared with the optimizer's own measuring: the reference the optimizer tests and benchmarks
// compare its switches and its reference error with.
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <vector>

namespace definition {

inline const TVorMeshObject& ObjectOf(const TTarvo_Application& app, int32_t i)
{
    return *app.Frames[static_cast<std::size_t>(i)]->Objects.front();
}

inline float FrameError(const TTarvo_Application& app, int32_t a, int32_t end, int32_t i)
{
    return InterpolationError(MakeInterpolationFactor(a, end, i), ObjectOf(app, i),
                              ObjectOf(app, a), ObjectOf(app, end));
}

// The largest error of frames b + 1 .. end - 1 over the segments (b, end), end every step
// frames; frames after the last segment end are not measured.
inline float LargestError(const TTarvo_Application& app, int32_t step)
{
    float largest = 0.0f;
    int32_t b = 0;
    for (int32_t end = step; end < static_cast<int32_t>(app.Frames.size()); end += step) {
        for (int32_t i = b + 1; i < end; ++i) {
            const float e = FrameError(app, b, end, i);
            if (e > largest) largest = e;
        }
        b = end;
    }
    return largest;
}

// The greedy pass: 1 for a frame left on (a key frame), 0 for one switched off. Segment (a,
// end) starts at (0, 2); its frames go off in order while each lies within the tolerance; a
// segment that passes grows by one, one that fails restarts as (end - 1, end + 2).
inline std::vector<uint8_t> Switches(const TTarvo_Application& app, float tolerance)
{
    const auto count = static_cast<int32_t>(app.Frames.size());
    std::vector<uint8_t> on(app.Frames.size(), 1);
    int32_t a = 0;
    int32_t end = 2;
    while (end < count) {
        bool failed = false;
        for (int32_t i = a + 1; i < end; ++i) {
            if (FrameError(app, a, end, i) > tolerance) {
                failed = true;
                break;
            }
            on[static_cast<std::size_t>(i)] = 0;
        }
        if (failed) {
            a = end - 1;
            end += 2;
        } else {
            end += 1;
        }
    }
    return on;
}

// The switches the application holds now, in the same form.
inline std::vector<uint8_t> SwitchesOf(const TTarvo_Application& app)
{
    std::vector<uint8_t> on;
    for (const auto& frame : app.Frames)
        on.push_back(frame->KeyFrame ? 1 : 0);
    return on;
}

// Sets the application's switches to the greedy pass's, as Optimize does.
inline void Optimize(TTarvo_Application& app, float tolerance)
{
    const std::vector<uint8_t> on = Switches(app, tolerance);
    for (int32_t i = 0; i < static_cast<int32_t>(on.size()); ++i) {
        if (on[static_cast<std::size_t>(i)])
            app.TurnFrameOn(i);
        else
            app.TurnFrameOff(i);
    }
}

} // namespace definition
