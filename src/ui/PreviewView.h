#pragma once
// The OpenGL view "OpenGL" of the Animation page: a compatibility-profile context with a
// 24-bit depth buffer, double buffered. Before each paint it clears to its background colour;
// the scene itself comes from the page through ScenePainter.
#include "preview/PreviewRenderer.h"

#include <QColor>
#include <QOpenGLWidget>

#include <functional>
#include <string>

class TPreviewView : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit TPreviewView(QWidget* parent = nullptr);
    ~TPreviewView() override;

    // Fills the scene for one paint; may throw (the paint then shows the cleared background).
    std::function<void(TPreviewScene&)> ScenePainter;

    // The background colour (7967131 at start: red 155, green 145, blue 121).
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    // Paints at once into the view's framebuffer (nothing while the view is hidden) and
    // schedules showing it; the paint has run when this returns true.
    bool RenderNow();

    // Whether the last paint failed, and its message (which may be empty).
    bool LastPaintFailed() const { return lastPaintFailed_; }
    const std::string& LastPaintError() const { return lastPaintError_; }
    bool GLInitialized() const { return renderer_.GLInitialized(); }
    const TPreviewScene& LastScene() const { return scene_; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private slots:
    void ContextLost();

  private:
    void Paint();

    bool freshFrame_ = false; // RenderNow drew the framebuffer; the next paintGL keeps it
    QColor color_{155, 145, 121};
    TPreviewRenderer renderer_;
    TPreviewScene scene_; // reused so a paint does not allocate
    bool lastPaintFailed_ = false;
    std::string lastPaintError_;
};
