/*
 * Maps bar positions to a zoom distance, two angles and look-at coordinates, and combines such
 * values into the eye point. The functions keep no state, so the caller passes the results on: the
 * distance and angles go to ComputeEye as z, spin and tilt.
 */
#include "preview/PreviewCamera.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kHalfTurn = 3.1428;
constexpr double kSpinStep = 0.002;
constexpr double kTiltStep = 0.00196078431372549; // 1/510
} // namespace

float ZoomDistance(int32_t position)
{
    return static_cast<float>(position * 0.01);
}

float FittingZoomScale(const Vec3& smallest, const Vec3& largest, double aspect)
{
    constexpr double kHalfFieldOfView = 5.0 * 3.14159265358979323846 / 180.0;
    constexpr double kMargin = 1.15; // a little ground around the figure
    const double height = static_cast<double>(largest.y) - smallest.y;
    const double width = static_cast<double>(largest.x) - smallest.x;
    const double depth = static_cast<double>(largest.z) - smallest.z;
    // The field of view is vertical, so width counts as width / aspect. Height 2, width 6 and
    // aspect 1.5 give max(2, 4) and a half of 2.3; with no depth that needs a distance of about
    // 26.3, a scale of about 5.26 over the initial 5.
    const double half = kMargin * std::max(height, aspect > 0.0 ? width / aspect : width) / 2.0;
    // The eye is counted from the centre: the near half of the figure stands closer.
    const double needed = half / std::tan(kHalfFieldOfView) + depth / 2.0;
    const double initial = ZoomDistance(kZoomInitial);
    // Small figures are not brought closer, and bounds that are not finite fall back to 1.
    if (!std::isfinite(needed) || needed <= initial) return 1.0f;
    return static_cast<float>(needed / initial);
}

float SpinAngle(int32_t position)
{
    return static_cast<float>((position - kRotationInitial) * kSpinStep * kHalfTurn);
}

float TiltAngle(int32_t position)
{
    return static_cast<float>((position - kRotationInitial) * kTiltStep * kHalfTurn * 0.5);
}

float LookAtFromBar(const TAnimationBounds& bounds, int32_t position, int32_t maximum, int axis)
{
    const float extent = (&bounds.Extent.x)[axis];
    if (extent == 0.0f) return 0.0f;
    const float smallest = (&bounds.Smallest.x)[axis];
    const float k = static_cast<float>(maximum) / extent;
    // The float32 k, the rest at higher precision rounded once.
    return static_cast<float>((position + static_cast<double>(k) * smallest) / k);
}

Vec3 ComputeEye(const Vec3& baseCenter, const Vec3& look, float z, float spin, float tilt)
{
    const float vx = baseCenter.x - look.x;
    const float vy = baseCenter.y - look.y;
    const float vz = baseCenter.z + z - look.z;
    const float ct = std::cos(tilt);
    const float st = std::sin(tilt);
    // Tilting before spinning leaves y1 out of the second rotation, so spin circles the look-at
    // point at constant height.
    const float y1 = ct * vy + st * vz;
    const float z1 = -st * vy + ct * vz;
    const float cs = std::cos(spin);
    const float ss = std::sin(spin);
    const float x2 = cs * vx + ss * z1;
    const float z2 = -ss * vx + cs * z1;
    return {x2 + look.x, y1 + look.y, z2 + look.z};
}
