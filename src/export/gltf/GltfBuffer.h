#pragma once
// The binary part of a glTF export: the buffer streamed into a file in the layout of its plan
// (GltfPlan.h), and the .glb container's header around the JSON.
#include "base/AtomicFile.h"
#include "export/gltf/GltfPlan.h"

#include <string>

class TTarvo_Application;

// Appends the whole buffer to file from its current end: the base vertices, texture
// coordinates (v flipped: glTF's image origin is the top left), indices, the .glb's images,
// the animation's keys, then each key frame's deltas: those the plan kept as they are, the
// others drawn again from the key frame in chunks formatted in parallel on the shared thread
// pool and written in order, so only a window of chunks is held at a time. Each view starts
// at its planned offset (zero padding between); the buffer ends padded to the plan's length.
// The progress runs on from the number of targets to twice it; step names the current step.
// Throws TVorError on a write error, or when a frame no longer matches the plan.
void WriteGltfBuffer(TTarvo_Application& app, const TGltfPlan& plan, TAtomicFile& file,
                     std::string& step);

// The .glb's 12-byte header, the JSON chunk (padded with blanks) and the BIN chunk's header,
// for a buffer of bufferLength bytes (a multiple of 4) that follows. Throws TVorError when the
// whole file would not fit the 4 GB a .glb can hold.
std::string GlbHead(const std::string& json, std::size_t bufferLength);
