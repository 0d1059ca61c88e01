#include "export/pointcache/PointCacheExport.h"

#include "base/AtomicFile.h"
#include "base/BackgroundTask.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "export/ChunkWriter.h"
#include "export/ExportFormats.h"
#include "export/pointcache/ObjMeshExport.h"
#include "project/DrawnFrame.h"
#include "project/FirstFrame.h"
#include "project/TTarvo_Application.h"
#include "project/TarvoHost.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace {

void PutBytes(std::string& out, uint32_t bits, bool bigEndian)
{
    char bytes[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        bytes[i] = static_cast<char>((bits >> shift) & 0xff);
    }
    out.append(bytes, 4);
}
void PutInt32(std::string& out, int32_t value, bool bigEndian)
{
    PutBytes(out, static_cast<uint32_t>(value), bigEndian);
}
void PutFloat32(std::string& out, float value, bool bigEndian)
{
    PutBytes(out, std::bit_cast<uint32_t>(value), bigEndian);
}

// Frames sampled per chunk are about this many bytes at least, and the chunks held at a
// time about the last: a large animation streams through a few tens of megabytes.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
constexpr std::size_t kMaxBufferedBytes = std::size_t{32} << 20;

// The coordinates of frames as float32 in the file's byte order: their own bytes when the
// machine's order is the file's, else swapped into out.
std::string_view InFileOrder(const std::vector<Vec3>& frames, bool bigEndian, TChunkBuffer& out)
{
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    const std::size_t bytes = frames.size() * sizeof(Vec3);
    if ((std::endian::native == std::endian::big) == bigEndian)
        return {reinterpret_cast<const char*>(frames.data()), bytes};
    char* p = out.Reserve(bytes);
    for (const Vec3& v : frames)
        for (const float value : {v.x, v.y, v.z}) {
            const uint32_t bits = __builtin_bswap32(std::bit_cast<uint32_t>(value));
            std::memcpy(p, &bits, 4);
            p += 4;
        }
    out.Advance(p);
    return {out.Data(), out.Size()};
}

std::string FileNameOf(const std::string& path)
{
    std::string dir, name;
    SplitPath(path, dir, name);
    return name;
}

// Samples 0 to the last file's number: the number a file carries is its frame in every tool
// that plays the cache (they map sample k to frame k), whatever first frame the project counts
// from. Without frames, the base mesh alone.
int64_t SampleCount(const TTarvo_Application& app)
{
    return LastFrameNumber(app) + 1;
}

std::string CacheHeader(TPointCacheKind kind, int32_t points, int32_t samples, float fps)
{
    const bool big = kind == TPointCacheKind::Mdd;
    std::string header;
    if (kind == TPointCacheKind::Pc2) {
        header.append("POINTCACHE2", 11);
        header.push_back('\0');
        PutInt32(header, 1, big);
        PutInt32(header, points, big);
        PutFloat32(header, 0.0f, big); // start frame
        PutFloat32(header, 1.0f, big); // sample rate
        PutInt32(header, samples, big);
        return header;
    }
    PutInt32(header, samples, big);
    PutInt32(header, points, big);
    for (int32_t f = 0; f < samples; ++f)
        PutFloat32(header, static_cast<float>(f) / fps, big);
    return header;
}

// One sample as the preview draws its frame; before the first file, the base mesh.
void DrawSample(const TTarvo_Application& app, const TDrawnFrameKeys& keys, int32_t sample,
                std::span<const int32_t> points, float scale, std::span<Vec3> out)
{
    if (sample >= app.FirstFrame) {
        keys.Vertices(sample - app.FirstFrame, points, scale, out);
        return;
    }
    const TVorMeshObject& base = *app.BaseObject();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 p = *base.Vertices.At(points[i]);
        out[i] = {p.x * scale, p.y * scale, p.z * scale};
    }
}

// Samples 0 to samples - 1 in the file's byte order, drawn in parallel a few at a time and
// written in order; chunks of several samples when samples are small, so each write stays
// large. progress gets the number of samples written now and then. A frame that cannot be
// drawn throws TVorError naming path.
void WriteSamples(TAtomicFile& cache, const std::string& path, const TTarvo_Application& app,
                  std::span<const int32_t> points, int32_t samples, bool bigEndian, float scale,
                  const std::function<void(int32_t)>& progress)
{
    const TDrawnFrameKeys keys(app);
    const std::size_t frameBytes = points.size() * sizeof(Vec3);
    const std::size_t framesPerChunk =
        std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(frameBytes, 1));
    const std::size_t chunks =
        (static_cast<std::size_t>(samples) + framesPerChunk - 1) / framesPerChunk;
    const std::size_t window = ChunkWindow(framesPerChunk * frameBytes, kMaxBufferedBytes);
    std::vector<std::vector<Vec3>> frames(window); // each slot's frames, sampled in place
    const auto sample = [&](std::size_t chunk, std::size_t slot, TChunkBuffer& out) {
        const auto first = static_cast<int32_t>(chunk * framesPerChunk);
        const int32_t last =
            std::min<int32_t>(samples, first + static_cast<int32_t>(framesPerChunk));
        std::vector<Vec3>& block = frames[slot];
        block.resize(static_cast<std::size_t>(last - first) * points.size());
        for (int32_t f = first; f < last; ++f) {
            const std::span<Vec3> frame(
                block.data() + static_cast<std::size_t>(f - first) * points.size(), points.size());
            try {
                DrawSample(app, keys, f, points, scale, frame);
            } catch (const TVorError& e) {
                throw TVorError("Cannot write the file " + path + ": " + e.what());
            }
        }
        return InFileOrder(block, bigEndian, out);
    };
    WriteChunksInOrder(cache, chunks, window, sample, [&](std::size_t written) {
        progress(static_cast<int32_t>(std::min<std::size_t>(samples, written * framesPerChunk)));
    });
}

} // namespace

std::vector<std::string> ExportPointCache(TTarvo_Application& app, const std::string& path,
                                          TPointCacheKind kind, const TModernExportOptions& options)
{
    app.RequireMesh();
    app.AssignExportNames();
    const std::vector<int32_t> points = UsedVertices(*app.BaseObject());
    const int64_t sampleCount = SampleCount(app);
    const auto pointCount = static_cast<int32_t>(points.size());
    if (sampleCount > std::numeric_limits<int32_t>::max() ||
        static_cast<uint64_t>(pointCount) * 12u * static_cast<uint64_t>(sampleCount) >
            static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw TVorError("Cannot write the file " + path + ": the cache would be too large");
    const auto samples = static_cast<int32_t>(sampleCount);

    const std::vector<std::string> outputs =
        ExportOutputs(kind == TPointCacheKind::Pc2 ? TExportFormat::Pc2 : TExportFormat::Mdd, path);
    // All three are created before anything is written: a missing folder stops the export
    // with nothing to clean up.
    TAtomicFile cache(path);
    TAtomicFile obj(outputs[1]);
    TAtomicFile mtl(outputs[2]);

    TProgressGuard bar(app.Host(), samples + 1);
    bar.Show(1);
    cache.Write(CacheHeader(kind, pointCount, samples, options.Fps));

    const auto progress = [&bar](int32_t written) { bar.Show(1 + written); };
    // The mesh is formatted and written on the pool while this thread samples and writes the
    // cache.
    TBackgroundTask mesh([&] {
        WriteObjMesh(obj, *app.Model, points, options.UnitScale, FileNameOf(outputs[2]));
        WriteMtlLibrary(mtl, *app.Model, outputs[2]);
    });
    WriteSamples(cache, path, app, points, samples, kind == TPointCacheKind::Mdd, options.UnitScale,
                 progress);
    mesh.Wait();

    // All three or none: a cache is of no use without its mesh.
    TAtomicFile* const files[] = {&mtl, &obj, &cache};
    TAtomicFile::CommitAll(files);
    return outputs;
}
