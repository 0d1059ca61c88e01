#pragma once
// The MAXScript fragments of the export tail: the prologue (the script's variables and line
// functions), the multimaterial block and the material-ID block. Each appends to a script its
// caller has opened; the material blocks expect the prologue earlier in the same script.
#include "export/max/ScriptFile.h"
#include "mesh/VorMesh.h"
#include "project/TTarvo_Application.h"

#include <string>

// scale: the project's whole-number scale factor as a float; vertex lines multiply by
// scale / 1000000.
void WriteScriptPrologue(TScriptFile& script, float scale);
// Material IDs of the object's faces, in face order, run-length grouped when that pays, else
// one "l" line per face. An object without faces writes only the block's heading lines.
void WriteMaterialIdBlock(TScriptFile& script, const TVorMeshObject& object);
// One multimaterial named after the animation with one sub-material per material of mesh.
void WriteMaterialBlock(TScriptFile& script, const std::string& animationName, bool preserveColors,
                        const TVorMesh& mesh);
inline void WriteMaterialBlock(TScriptFile& script, const TTarvo_Application& app,
                               const TVorMesh& mesh)
{
    WriteMaterialBlock(script, app.AnimationName, app.PreserveColors != 0, mesh);
}
