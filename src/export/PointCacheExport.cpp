/*
 * Exports an animation as a PC2 or MDD point cache, together with the OBJ mesh and MTL library it
 * plays on. One list of used vertices and one scale serve both the cache and the mesh, so the
 * samples follow the mesh's vertex order. The cache gets its header and then one block of
 * positions per drawn frame, and the two text files follow. Commits come only after the last
 * write, so an error while drawing or writing leaves none of the three files committed.
 */
#include "export/PointCacheExport.h"

#include "export/ExportFormats.h"
#include "export/ObjMeshExport.h"
#include "mesh/AtomicFile.h"
#include "mesh/VorError.h"
#include "mesh/VorPath.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// The shifts work on the value and not on its memory, so the machine's byte order plays no part: 1
// gives 01 00 00 00, or 00 00 00 01 with bigEndian.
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

// The bits of a 32-bit word in the file's byte order, ready to be copied as they stand.
uint32_t InFileOrder(uint32_t bits, bool bigEndian)
{
    const bool nativeBig = std::endian::native == std::endian::big;
    // On a little-endian machine PC2 words pass unchanged and MDD words are reversed.
    return nativeBig == bigEndian ? bits : __builtin_bswap32(bits);
}

std::string FileNameOf(const std::string& path)
{
    std::string dir, name;
    SplitPath(path, dir, name);
    return name;
}

} // namespace

std::vector<std::string> ExportPointCache(TTarvo_Application& app, const std::string& path,
                                          TPointCacheKind kind, const TModernExportOptions& options)
{
    app.RequireMesh();
    app.AssignExportNames();
    const TVorMeshObject& base = *app.BaseObject();
    const std::vector<int32_t> points = UsedVertices(base);
    // A project without frames still gives one sample, drawn as frame 0.
    const int32_t samples = std::max<int32_t>(1, static_cast<int32_t>(app.Frames.size()));
    const auto pointCount = static_cast<int32_t>(points.size());
    if (static_cast<uint64_t>(pointCount) * 12u * static_cast<uint64_t>(samples) >
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw TVorError("Cannot write the file " + path + ": the cache would be too large");

    const std::vector<std::string> outputs =
        ExportOutputs(kind == TPointCacheKind::Pc2 ? TExportFormat::Pc2 : TExportFormat::Mdd, path);
    // Relies on ExportOutputs giving the OBJ path second and the MTL path third for both kinds.
    const std::string& objPath = outputs[1];
    const std::string& mtlPath = outputs[2];

    // All three are created before anything is written: a missing folder stops the export
    // with nothing to clean up.
    TAtomicFile cache(path);
    TAtomicFile obj(objPath);
    TAtomicFile mtl(mtlPath);

    TTarvoHost& host = app.Host();
    struct ProgressReset { // the bar goes back to rest however the export ends
        TTarvoHost& host;
        ~ProgressReset() { host.SetProgressPosition(0); }
    } reset{host};
    // Position 1 is the start and each sample adds one: with 10 samples the range ends at 11,
    // which the last one, f = 9, sets.
    host.SetProgressRange(0, samples + 1);
    host.SetProgressPosition(1);
    host.RepaintNow();

    const bool big = kind == TPointCacheKind::Mdd;
    std::string header;
    if (kind == TPointCacheKind::Pc2) {
        // A 12-byte signature, then the version, points per sample, start frame, sampling rate and
        // number of samples.
        header.append("POINTCACHE2", 11);
        header.push_back('\0');
        PutInt32(header, 1, big);
        PutInt32(header, pointCount, big);
        PutFloat32(header, 0.0f, big);
        PutFloat32(header, 1.0f, big);
        PutInt32(header, samples, big);
    } else {
        PutInt32(header, samples, big);
        PutInt32(header, pointCount, big);
        // MDD stores the time of each sample in seconds: at 25 frames a second, sample 50 is at
        // 2.0.
        for (int32_t f = 0; f < samples; ++f)
            PutFloat32(header, static_cast<float>(f) / options.Fps, big);
    }
    cache.Write(header);

    std::vector<Vec3> frame;
    // Sized once for three words a point and written whole for each sample, so frame has to come
    // back with exactly points.size() vertices.
    std::vector<uint32_t> block(points.size() * 3);
    for (int32_t f = 0; f < samples; ++f) {
        try {
            DrawnFrameVertices(app, f, points, options.UnitScale, frame);
        } catch (const TVorError& e) {
            throw TVorError("Cannot write the file " + path + ": " + e.what());
        }
        for (std::size_t i = 0; i < frame.size(); ++i) {
            block[3 * i] = InFileOrder(std::bit_cast<uint32_t>(frame[i].x), big);
            block[3 * i + 1] = InFileOrder(std::bit_cast<uint32_t>(frame[i].y), big);
            block[3 * i + 2] = InFileOrder(std::bit_cast<uint32_t>(frame[i].z), big);
        }
        cache.Write(block.data(), block.size() * sizeof(uint32_t));
        host.SetProgressPosition(f + 2);
        host.RepaintNow();
    }

    // points was taken from BaseObject() but is applied here to the first object of Model, so the
    // two must be the same object. The library goes in by its bare file name, which a reader looks
    // up beside the OBJ.
    WriteObjMesh(obj, *app.Model, points, options.UnitScale, FileNameOf(mtlPath));
    WriteMtlLibrary(mtl, *app.Model);

    // The mesh first: a cache is of no use without it.
    mtl.Commit();
    obj.Commit();
    cache.Commit();
    return {path, objPath, mtlPath};
}
