/*
 * Turns one frame, from an OBJ file, a vertex data file or a point cache sample, into a mesh whose
 * first object holds the positions. Failures are thrown, while a refused vertex count comes back
 * as a null frame.
 */
#include "project/FrameRead.h"

#include "base/InputFile.h"
#include "base/VorError.h"

TFrameVertices ReadFrameVertices(const TFrameFile& source,
                                 const std::function<bool(int32_t count)>& acceptCount)
{
    if (const std::string error = InputFileError(source.path); !error.empty())
        throw TVorError(error);
    TFrameVertices read;
    auto frame = std::make_unique<TVorMesh>();
    if (source.dat) {
        // The count is stored before acceptCount judges it, so a refused file still reports how
        // many vertices it announced.
        const bool accepted = frame->AddObject("")->LoadVertices(source.path, [&](int32_t count) {
            read.count = count;
            return !acceptCount || acceptCount(count);
        });
        if (!accepted) return read;
    } else {
        if (!frame->LoadObj(source.path, true) || frame->Objects.empty()) {
            // The path is checked again, so a file that vanished during the load is reported with
            // that reason.
            const std::string error = InputFileError(source.path);
            throw TVorError(error.empty() ? "The file " + source.path + " cannot be read" : error);
        }
        read.count = frame->Objects.front()->Vertices.Count();
    }
    read.frame = std::move(frame);
    return read;
}

std::unique_ptr<TVorMesh> ReadCacheFrame(const TFrameSource& source, std::size_t i)
{
    const TPointCacheFile& cache = *source.cache;
    auto frame = std::make_unique<TVorMesh>();
    TVorMeshObject& object = *frame->AddObject("");
    // ReadSample fills a span of exactly Points() positions, so the block is sized first and the
    // bounds are computed after the read.
    object.Vertices.SetCountForOverwrite(cache.Points());
    cache.ReadSample(static_cast<int32_t>(i),
                     {object.Vertices.Data(), static_cast<std::size_t>(cache.Points())},
                     source.zUp);
    object.ComputeBounds();
    return frame;
}

std::string MismatchMessage(const std::string& path, int64_t count, int64_t baseCount)
{
    return "The selected morph(s) do not match the base mesh: " + path + " has " +
           std::to_string(count) + " vertices, the base mesh " + std::to_string(baseCount);
}
