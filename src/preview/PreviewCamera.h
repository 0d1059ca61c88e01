#pragma once
// The camera arithmetic of the preview: bar positions to zoom, spin and tilt, the look-at
// point and the eye. All in float32, as the view has always computed it.
#include "preview/PreviewInputs.h"

#include <cstdint>

// Zoom distance: position x 0.01 (0 to 30).
float ZoomDistance(int32_t position);
// The ZoomScale that puts a figure of these bounds whole into a view of this aspect (width
// over height) at the initial zoom; 1 when the initial distance fits it already.
float FittingZoomScale(const Vec3& smallest, const Vec3& largest, double aspect);
// Spin about Y in radians: (position - 500) x 0.002 x 3.1428. The half-turn is 3.1428, not
// pi, so the bar's ends lie a little past a full half-turn each way.
float SpinAngle(int32_t position);
// Tilt about X in radians: (position - 500) / 510 x 3.1428 x 0.5; never reaches the poles.
float TiltAngle(int32_t position);

// The coordinate on axis (0, 1, 2 = x, y, z) that a look-at bar at position selects: the
// smallest bound at 0, the largest at maximum; 0 when the bounds have no extent on that axis.
float LookAtFromBar(const TAnimationBounds& bounds, int32_t position, int32_t maximum, int axis);

// The eye: (centre - look) + (0, 0, z), tilted about X by t, spun about Y by s, plus look.
Vec3 ComputeEye(const Vec3& baseCenter, const Vec3& look, float z, float spin, float tilt);

// Perspective and look-at for one paint.
struct TPreviewCamera {
    Vec3 Eye;
    Vec3 Target;
    Vec3 Up{0.0f, 1.0f, 0.0f};
    double FieldOfView = 10.0; // vertical, degrees
    double Aspect = 1.0;
    double Near = 1.0;
    double Far = 1000000.0;
};
