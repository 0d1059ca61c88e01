// Files dropped on the window: the one load command decides what they are (a folder, a frame
// of a take, a point cache, a list of frames) and the window shows what was loaded.
#include "ui/TTarvo_Form.h"

#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "ui/AnimationPage.h"
#include "ui/CommandErrors.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

std::vector<std::string> LocalPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    return paths;
}

} // namespace

void TTarvo_Form::dragEnterEvent(QDragEnterEvent* event)
{
    if (Tarvo_App && !LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void TTarvo_Form::dropEvent(QDropEvent* event)
{
    const std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (!Tarvo_App || paths.empty()) return;
    event->acceptProposedAction();
    RunCommand([this, &paths] {
        AnimationPage_->ResetFrameErrors();
        bool newMesh = false;
        const auto refresh = [this, &newMesh] {
            RefreshMeshImportPage();
            RefreshFrameList();
            if (newMesh) AnimationPage_->FitNewFigure();
        };
        try {
            newMesh = DropCommand(*Tarvo_App, paths, static_cast<float>(Fps_Spin->value()));
        } catch (...) {
            newMesh = Tarvo_App->BaseMeshLoaded != 0;
            refresh();
            throw;
        }
        refresh();
    });
}
