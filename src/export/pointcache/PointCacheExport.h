#pragma once
// Point caches of the animation: one sample per frame from 0 to the number of the last file,
// each frame as the preview draws it (the frame counted from the project's first frame; the
// base mesh before the first file), over the base object's used vertices (UsedVertices
// order), with the mesh they deform written beside them as NAME.obj and NAME.mtl
// (ObjMeshExport.h). A file numbered n is sample n: the tools that play caches map sample k
// to frame k and ignore the start frame of a PC2 header.
//
// PC2, little-endian: "POINTCACHE2\0", int32 version 1, int32 point count, float32 start frame
// 0, float32 sample rate 1, int32 sample count, then float32 x, y, z per point per sample.
// MDD, big-endian: int32 frame count, int32 point count, float32 time in seconds per frame
// (frame / fps), then float32 x, y, z per point per frame.
//
// Coordinates are the OBJ's own, times the unit scale. Without frames the cache holds one
// sample: the base mesh. Frames are sampled a few at a time on the shared thread pool and
// written in frame order, while the mesh is written beside them, so memory stays a few tens
// of megabytes (a couple of frames per thread at most) whatever the length of the animation,
// and the time grows with the number of samples alone (the key frames around each are found
// by search, not by walking the list).
#include "export/ExportPoints.h"

#include <string>
#include <vector>

class TTarvo_Application;

enum class TPointCacheKind { Pc2, Mdd };

// Writes the cache to path and NAME.obj, NAME.mtl beside it (NAME: path before the last dot
// of its file name). Every file goes to a temporary name first and all three are renamed only
// when all are complete. Returns {path, NAME.obj, NAME.mtl}. Throws TVorError naming the file
// and the step (creating, writing, replacing); files of earlier exports stay as they were.
std::vector<std::string> ExportPointCache(TTarvo_Application& app, const std::string& path,
                                          TPointCacheKind kind,
                                          const TModernExportOptions& options);
