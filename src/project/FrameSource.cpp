/*
 * Sorts a list of frame files into one kind and builds the source that answers which file, name
 * and number belong to frame i. For a point cache, building the source also opens the file and
 * gives each sample a frame number; the accessors then switch on whether a cache is present.
 * FitPointCache is a separate step that needs the base mesh: it only returns whether the samples
 * must be turned, and the caller has to put that into the source.
 */
#include "project/FrameSource.h"

#include "base/NumberFormat.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/VorMesh.h"
#include "project/FrameRead.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

// Frame numbers far beyond any frame list saturate here, so the load refuses them by number.
constexpr double kLargestNumber = double(int64_t{1} << 40);

std::optional<TFrameKind> KindOfName(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".obj") return TFrameKind::ObjFiles;
    if (extension == ".dat") return TFrameKind::DatFiles;
    if (PointCacheFormatOfName(path)) return TFrameKind::PointCache;
    return std::nullopt;
}

// A file's kind by its name, or by its bytes when the name says nothing.
std::optional<TFrameKind> KindOfFile(const std::string& path)
{
    // The name wins over the content: a file ending in .obj or .dat is not probed, whatever its
    // bytes are.
    if (const auto kind = KindOfName(path)) return kind;
    if (ProbePointCache(path)) return TFrameKind::PointCache;
    return std::nullopt;
}

// The kind of files, or the reason there is none.
std::optional<TFrameKind> KindOf(const std::vector<std::string>& files, std::string& problem)
{
    std::optional<TFrameKind> kind;
    for (const std::string& file : files) {
        const std::optional<TFrameKind> own = KindOfFile(file);
        if (!own) {
            problem = "the frame " + file +
                      " is neither an .obj nor a .dat file nor a point cache (.pc2, .mdd)";
            return std::nullopt;
        }
        // Tested before the mix of kinds, so a point cache listed after an .obj file gets this
        // message and the mix message is left to .obj and .dat.
        if (*own == TFrameKind::PointCache && files.size() > 1) {
            problem =
                "the point cache " + file + " holds a whole take; give it as the only frame file";
            return std::nullopt;
        }
        if (kind && *kind != *own) {
            problem = "the frames mix .obj and .dat files; pick one kind";
            return std::nullopt;
        }
        kind = own;
    }
    return kind.value_or(TFrameKind::ObjFiles);
}

std::string Capital(std::string text)
{
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

// The shortest text of a finite value.
std::string FloatToStr(float value)
{
    std::string text;
    AppendShortest(text, value);
    return text;
}

std::string BareName(const std::string& path)
{
    std::string dir, name;
    SplitPath(path, dir, name);
    return name;
}

// Each sample's frame number: a PC2's start + i, an MDD's time × fps rounded, no two alike.
std::vector<int64_t> SampleNumbers(const TPointCacheFile& cache, float fps)
{
    // PC2 numbers rise by one per sample and cannot collide. MDD numbers are rounded from times,
    // so they need the search for duplicates below.
    std::vector<int64_t> numbers(static_cast<std::size_t>(cache.Samples()));
    if (cache.Format() == TPointCacheFormat::Pc2) {
        std::iota(numbers.begin(), numbers.end(), cache.StartFrame());
        return numbers;
    }
    const std::vector<float>& times = cache.Times();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // At 24 frames per second a sample at 0.5 seconds becomes frame 12; one at 0.52 seconds
        // gives 12.48 and would fall on frame 12 too.
        const double frame = std::round(double(times[i]) * double(fps));
        // Clamped while still a double, because converting a value outside the range of int64_t is
        // undefined.
        numbers[i] = static_cast<int64_t>(std::clamp(frame, -kLargestNumber, kLargestNumber));
    }
    // Sample indices are sorted instead of the numbers, which must stay in sample order. Equal
    // numbers become neighbours, so one pass finds them, and the stable sort names the earlier
    // sample first.
    std::vector<std::size_t> order(numbers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::size_t a = order[k - 1], b = order[k];
        if (numbers[a] != numbers[b]) continue;
        throw TVorError("Samples " + std::to_string(a) + " and " + std::to_string(b) +
                        " of the MDD file " + cache.Path() + " fall on one frame, " +
                        std::to_string(numbers[a]) + " (at " + FloatToStr(times[a]) + " and " +
                        FloatToStr(times[b]) + " seconds, " + FloatToStr(fps) +
                        " frames per second); give the frame rate the cache was made at");
    }
    return numbers;
}

struct Worst {
    float distance = 0;
    int32_t vertex = 0;
};

// The largest distance between a sample's vertex and the base vertex of the same index. The base
// must have at least as many vertices as the sample, which FitPointCache checks first. On a tie
// the lowest index is kept, and vertex 0 at distance 0 stands when nothing differs.
Worst WorstDistance(const std::vector<Vec3>& sample, const TVorMeshObject& base, bool zUp)
{
    Worst worst;
    const Vec3* v = base.Vertices.Data();
    for (std::size_t i = 0; i < sample.size(); ++i) {
        // Turns Z-up to Y-up: (1, 2, 3) becomes (1, 3, -2).
        const Vec3 p = zUp ? Vec3{sample[i].x, sample[i].z, -sample[i].y} : sample[i];
        const float dx = p.x - v[i].x, dy = p.y - v[i].y, dz = p.z - v[i].z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d > worst.distance) worst = {d, static_cast<int32_t>(i)};
    }
    return worst;
}

} // namespace

std::size_t TFrameSource::FrameCount() const
{
    return cache ? numbers.size() : files.size();
}

const std::string& TFrameSource::PathOf(std::size_t i) const
{
    return cache ? files.front() : files[i];
}

FrameFileName TFrameSource::NameOf(std::size_t i) const
{
    if (!cache) return ParseFrameFileName(files[i]);
    // All samples share one file, so the sample's frame number is what tells their names apart.
    return {BareName(files.front()), std::to_string(numbers[i]), numbers[i]};
}

int64_t TFrameSource::LowestNumber() const
{
    // -1 marks that nothing was found yet; as negative numbers are skipped, it cannot be mistaken
    // for a frame. Numbers -2, 5 and 3 give 3.
    int64_t lowest = -1;
    for (std::size_t i = 0; i < FrameCount(); ++i) {
        const int64_t number = cache ? numbers[i] : ParseFrameFileName(files[i]).number;
        if (number >= 0 && (lowest < 0 || number < lowest)) lowest = number;
    }
    return lowest;
}

std::string FrameKindProblem(const std::vector<std::string>& files)
{
    std::string problem;
    KindOf(files, problem);
    return problem;
}

TFrameKind FrameKindOf(const std::vector<std::string>& files)
{
    std::string problem;
    return KindOf(files, problem).value_or(TFrameKind::ObjFiles);
}

TFrameSource FrameSourceOf(const std::vector<std::string>& files, float fps)
{
    std::string problem;
    const std::optional<TFrameKind> kind = KindOf(files, problem);
    if (!kind) throw TVorError(Capital(problem));
    TFrameSource source{*kind, files};
    if (*kind != TFrameKind::PointCache) return source;
    const std::string& path = files.front();
    // The format follows the same order as the kind: name first, then bytes. Pc2 is used only if
    // neither gives a format.
    const TPointCacheFormat format = PointCacheFormatOfName(path).value_or(
        ProbePointCache(path).value_or(TPointCacheFormat::Pc2));
    source.cache = std::make_shared<const TPointCacheFile>(path, format);
    // The frame rate matters only for an MDD file; PC2 samples are numbered from the start frame
    // in the header.
    source.numbers = SampleNumbers(*source.cache, fps);
    return source;
}

TCacheFit FitPointCache(const TPointCacheFile& cache, const TVorMeshObject& base)
{
    const int32_t count = base.Vertices.Count();
    // Must come before the read and the comparison: the buffer is sized by the base mesh's count,
    // and WorstDistance indexes both by the same vertex.
    if (cache.Points() != count)
        throw TVorError(MismatchMessage(cache.Path(), cache.Points(), count));
    std::vector<Vec3> first(static_cast<std::size_t>(count));
    // Read unturned once; WorstDistance does the turning itself for the second comparison.
    cache.ReadSample(0, first, false);
    // A figure of size 2 allows 0.02 for its worst vertex.
    const float tolerance = kCacheMatch * FigureSize(base);
    const Worst asItIs = WorstDistance(first, base, false);
    // Tried first, so a figure that fits both ways is left unturned.
    if (asItIs.distance <= tolerance) return {false};
    const Worst turned = WorstDistance(first, base, true);
    if (turned.distance <= tolerance) return {true};
    throw TVorError(
        "The point cache " + cache.Path() + " does not fit the base mesh: its first sample lies " +
        FloatToStr(asItIs.distance) + " from it at vertex " + std::to_string(asItIs.vertex) + " (" +
        FloatToStr(turned.distance) + " at vertex " + std::to_string(turned.vertex) +
        " turned from Z-up), more than " + FloatToStr(tolerance) + " (1% of the figure's size)");
}

std::string TurnedCacheNote(const std::string& path)
{
    return "The point cache " + path +
           " holds Z-up coordinates (as Blender's MDD export writes them); its frames were "
           "turned to Y-up to fit the base mesh.";
}
