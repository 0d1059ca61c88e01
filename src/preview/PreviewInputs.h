#pragma once
// What the preview reads besides the project object: the positions of the Animation page's
// bars and boxes, the view size, and the two data sets derived on entering the page.
#include "mesh/VorLists.h"
#include "mesh/VorVector.h"

#include <array>
#include <cstdint>

// Bar ranges and initial positions of the Animation page.
inline constexpr int32_t kZoomMaximum = 3000;
inline constexpr int32_t kZoomInitial = 500;
inline constexpr int32_t kRotationMaximum = 1000;
inline constexpr int32_t kRotationInitial = 500;
inline constexpr int32_t kLookAtMaximum = 200;
inline constexpr int32_t kLookAtInitial = 100;
inline constexpr int32_t kAmbientMaximum = 100;
inline constexpr int32_t kAmbientInitial = 30;
inline constexpr int32_t kDiffuseMaximum = 400;
inline constexpr int32_t kDiffuseInitial = 100;
inline constexpr int32_t kDetailMinimum = 1;
inline constexpr int32_t kDetailMaximum = 100;

inline constexpr int32_t kViewWidth = 377;
inline constexpr int32_t kViewHeight = 257;

struct TPreviewControls {
    int32_t ZPos = kZoomInitial; // ZPos_ScrollBar
    // Distances of the zoom bar in units of this: 1 for a figure that the default distance
    // fits, more for a larger one (FittingZoomScale), so the bar's range suits every size.
    float ZoomScale = 1.0f;
    int32_t YRot = kRotationInitial; // YRot_ScrollBar (spin)
    int32_t XRot = kRotationInitial; // XRot_ScrollBar (tilt)
    std::array<int32_t, 3> LookAt{kLookAtInitial, kLookAtInitial, kLookAtInitial};
    int32_t LookAtMaximum = kLookAtMaximum;
    std::array<bool, 3> AutoLook{true, true, true};
    int32_t Ambient = kAmbientInitial; // Ambient_sb
    int32_t Diffuse = kDiffuseInitial; // Diffuse_sb
    bool UseColors = true;
    bool Smoothing = true;
    int32_t ViewWidth = kViewWidth;
    int32_t ViewHeight = kViewHeight;
};

// The lowest zoom position: nearer, the near plane would pass the figure's centre and the view
// could be empty.
inline constexpr int32_t kZoomMinimum = 110;

// Smallest, largest and extent over the base mesh and all frames; all zero until computed.
struct TAnimationBounds {
    Vec3 Smallest;
    Vec3 Largest;
    Vec3 Extent;
};
