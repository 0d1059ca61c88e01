// Before an export: the mesh check, the names the objects carry into 3D Studio MAX, and the
// question about an unwelded mesh.
#include "mesh/VorText.h"
#include "project/FrameNames.h"
#include "project/TTarvo_Application.h"

void TTarvo_Application::AssignExportNames()
{
    if (!Model->Objects.empty()) Model->Objects.front()->Name = FitField(AnimationName);
    for (auto& frame : Frames) {
        if (!frame) continue;
        const std::string name = ExportFrameName(*this, *frame);
        frame->FrameName = name;
        if (!frame->Objects.empty()) frame->Objects.front()->Name = name;
    }
}

bool TTarvo_Application::PrepareExport()
{
    RequireMesh();
    AssignExportNames();
    if (Welded == 0 &&
        !Host().ConfirmMessage("Confirm...",
                               "The mesh has not been welded. This may result in unsightly seams "
                               "in the mesh. Do you wish to proceed?"))
        return false;
    return true;
}
