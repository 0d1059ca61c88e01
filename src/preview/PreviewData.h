#pragma once
// The two data sets that the preview derives from the project when the Animation page is
// entered: the smoothed automatic look-at centres and the animation bounds.
#include "preview/PreviewInputs.h"

class TTarvo_Application;

// One centre per entry of Frames: each loaded frame's own Center (switched on or not), a
// missing frame the blend of the loaded frames around it; then smoothed forward in place
// (element i from the already smoothed element i-1), first and last kept.
void ComputeAutoLookCentres(const TTarvo_Application& app, TVorVertices& centres);

// Bounds of the base object and every loaded frame object. Throws TVorError through
// RequireMesh when no base mesh is loaded.
TAnimationBounds ComputeAnimationBounds(const TTarvo_Application& app);
