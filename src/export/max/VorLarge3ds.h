#pragma once
// Carries mesh objects of any size into 3D Studio MAX through one .3ds data file and matching
// MAXScript lines. Vertices and faces are cut into data objects of at most 65535 elements
// ("Data1", "Data2", ... in put order). A face vertex index travels as a low part (index mod
// 65535, the data face's 16-bit index) and a high part (index div 65535, a coordinate of the
// data object's vertex with the face's number); the script's ReconstructFaces joins them.
//
// Use: Begin, any number of WriteObject / WriteVertexObject, Finish; the data file is written
// only in Finish. Toolkit failures raise (Check3dsError); script lines written so far stay in
// the script's buffer or temporary file.
#include "export/max/ScriptFile.h"
#include "export/max/Toolkit3ds.h"
#include "mesh/VorMesh.h"

#include <cstdint>
#include <memory>
#include <string>

// Integer quotient of n by 65535, plus 1: a count that is a multiple of 65535 (0 included)
// ends with an empty chunk.
inline int32_t ChunkCount(int32_t n)
{
    return n / k3dsMaxElements + 1;
}

// "<base>_<index>.3ds": the name of a data file, with or without its directory.
std::string DataFileName(const std::string& base, int32_t index);

class TVorLarge3ds {
  public:
    std::string BasePath;     // script path without its extension
    std::string DataFilePath; // DataFileName(BasePath, DataFileIndex)
    TScriptFile* Script = nullptr;
    int32_t DataFileIndex = 0;
    int32_t DataObjectCount = 0;
    std::unique_ptr<T3dsDatabase> Database;

    // Creates the database and writes the import lines (when there is a script).
    void Begin(const std::string& basePath, TScriptFile* script);
    // Key-frame settings with the animation length (frames).
    void PutKeyFrameSettings(int32_t length);
    // An object with vertices and faces.
    void WriteObject(const TVorMeshObject& object, float scale, bool rotate);
    // An object with vertices only (morph targets; their faces are the base mesh's). Its
    // vertices are read in Finish: the object must stay, unchanged, until then.
    void WriteVertexObject(const TVorMeshObject& object, float scale, bool rotate);
    // borrow: the data objects read the object's vertices in Finish instead of copying them.
    void WriteVertexChunks(const TVorMeshObject& object, bool borrow = false);
    void WriteFaceChunks(const TVorMeshObject& object);
    // Saves the data file (when it holds a data object) and writes the closing lines. With
    // dataFile, the data file is written into it for the caller to commit with the script;
    // else it is saved under DataFilePath at once.
    void Finish(TAtomicFile* dataFile = nullptr);

    static void WriteReconstructFaces(TScriptFile& script);

  private:
    std::string NextDataName();
    void WriteObjectLines(const TVorMeshObject& object, float scale, bool rotate, bool faces);
};
