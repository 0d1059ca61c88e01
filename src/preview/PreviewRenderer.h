#pragma once
// Hands a TPreviewScene to OpenGL 1.1 with the fixed-function pipeline. Every call needs the
// view's context current.
#include "preview/PreviewScene.h"

class TPreviewRenderer {
  public:
    // One-time state of a context: viewport, light 0, lighting, depth test, culling. Throws
    // TVorError("OpenGL is already initialized!") when called twice for the same context.
    void InitPreview(int width, int height);
    bool GLInitialized() const { return initialized_; }
    // The context went away; the next one needs InitPreview again.
    void ContextLost() { initialized_ = false; }
    // Clears colour and depth, sets lights, matrix and materials, draws the runs, flushes.
    void PaintPreview(const TPreviewScene& scene) const;
    // Clears colour and depth only (what is left on screen when a paint fails).
    void ClearOnly() const;

  private:
    bool initialized_ = false;
};
