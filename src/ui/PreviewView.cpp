#include "ui/PreviewView.h"

#include "base/VorError.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <exception>

TPreviewView::TPreviewView(QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    setFormat(format);
    // Keep the framebuffer between paints, so a frame drawn by RenderNow survives until Qt
    // shows it.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

TPreviewView::~TPreviewView()
{
    // QOpenGLWidget's destructor destroys the context after this part of the object is gone:
    // its aboutToBeDestroyed must not call ContextLost on what is left.
    if (QOpenGLContext* gl = context()) disconnect(gl, nullptr, this, nullptr);
}

void TPreviewView::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

void TPreviewView::initializeGL()
{
    // A widget moved to another window gets a new context, which needs its own set-up.
    // Qt refuses UniqueConnection for a lambda, so the connection goes to a member function.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TPreviewView::ContextLost,
            Qt::UniqueConnection);
    renderer_.InitPreview(width() * devicePixelRatio(), height() * devicePixelRatio());
}

void TPreviewView::ContextLost()
{
    renderer_.ContextLost();
}

bool TPreviewView::RenderNow()
{
    if (!isVisible() || !GLInitialized()) {
        update(); // the first show initialises the view and paints
        return false;
    }
    makeCurrent();
    Paint();
    doneCurrent();
    freshFrame_ = true;
    update();
    return true;
}

void TPreviewView::paintGL()
{
    if (freshFrame_) {
        freshFrame_ = false;
        return;
    }
    Paint();
}

void TPreviewView::Paint()
{
    glClearColor(color_.redF(), color_.greenF(), color_.blueF(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Errors must not leave a virtual called by Qt's paint event; the page reports them.
    try {
        if (!ScenePainter) return;
        ScenePainter(scene_);
        renderer_.PaintPreview(scene_);
        lastPaintFailed_ = false;
        lastPaintError_.clear();
    } catch (const std::exception& error) {
        lastPaintFailed_ = true;
        lastPaintError_ = error.what();
        renderer_.ClearOnly();
    }
}
