/*
 * Sets a context's lasting state once, then draws each scene straight from the scene's own arrays.
 * InitPreview has to run before the first paint of a context; each paint then sets the lights,
 * matrix and materials again. OpenGL reads the arrays during the draw calls, so the scene must
 * stay unchanged until PaintPreview returns.
 */
#include "preview/PreviewRenderer.h"

#include "base/VorError.h"

#include <GL/gl.h>
#include <GL/glu.h>

void TPreviewRenderer::InitPreview(int width, int height)
{
    if (initialized_) throw TVorError("OpenGL is already initialized!");
    glViewport(0, 0, width, height);
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Of the three light colours only this one lasts: each paint replaces ambient and diffuse with
    // the scene's.
    const GLfloat specular[] = {0.1f, 0.1f, 0.1f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    initialized_ = true;
}

void TPreviewRenderer::PaintPreview(const TPreviewScene& scene) const
{
    glLightfv(GL_LIGHT0, GL_AMBIENT, scene.LightAmbient.data());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, scene.LightDiffuse.data());

    // Perspective and look-at both go onto the model-view matrix and the projection stays
    // the identity, so lighting is evaluated after the perspective. The normals' direction
    // convention relies on that: keep it.
    const TPreviewCamera& c = scene.Camera;
    // Both glu calls multiply onto the current matrix, so without this reset the cameras of
    // successive paints would pile up. The matrix mode is not set here; it must still be
    // model-view, the initial one.
    glLoadIdentity();
    gluPerspective(c.FieldOfView, c.Aspect, c.Near, c.Far);
    gluLookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.Target.x, c.Target.y, c.Target.z, c.Up.x, c.Up.y,
              c.Up.z);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!scene.Runs.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, scene.Positions.data());
        glNormalPointer(GL_FLOAT, 0, scene.Normals.data());
        // Colouring by error replaces only the diffuse colour; ambient and lights stay.
        const bool coloured = !scene.Colours.empty();
        if (coloured) {
            // Chosen before the enable, because enabling applies the mode at once and the default
            // one would overwrite ambient too. While enabled, the runs' diffuse below has no
            // effect.
            glColorMaterial(GL_FRONT, GL_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, scene.Colours.data());
        }
        // First and Count are in elements, not triangles: First 6 with Count 3 draws only the
        // third triangle, through Indices or directly from the corners.
        for (const TPreviewRun& run : scene.Runs) {
            glMaterialfv(GL_FRONT, GL_AMBIENT, run.Ambient.data());
            glMaterialfv(GL_FRONT, GL_DIFFUSE, run.Diffuse.data());
            if (scene.Indexed)
                glDrawElements(GL_TRIANGLES, run.Count, GL_UNSIGNED_INT,
                               scene.Indices.data() + run.First);
            else
                glDrawArrays(GL_TRIANGLES, run.First, run.Count);
        }
        // These states outlive the call; left on, a later paint without Colours would still read
        // the old colour array.
        if (coloured) {
            glDisableClientState(GL_COLOR_ARRAY);
            glDisable(GL_COLOR_MATERIAL);
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glFlush();
}

void TPreviewRenderer::ClearOnly() const
{
    // Uses the context's current clear colour, as PaintPreview does.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
