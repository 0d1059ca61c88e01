// Key-frame auto-optimization: a greedy pass that switches off every frame the straight path
// between the surrounding key frames reproduces within the tolerance.
#include "project/TTarvo_Application.h"

#include "mesh/VorError.h"

#include <algorithm>
#include <vector>

namespace {

// Frames measured together: their sums run interleaved, each still in vertex order, so every
// error is the sequential one. (Worker threads gained nothing on a loaded machine: the
// measurement is bound by memory and by the chain of dependent adds.)
constexpr std::size_t kBatch = 8;

struct Segment {
    const TVorMeshObject* first;
    const TVorMeshObject* second;
    int32_t from;
    int32_t to;
};

// Scratch for one batch, made once per run.
struct Batch {
    explicit Batch(std::size_t size) : factors(size), frames(size), errors(size) {}
    std::size_t Size() const { return errors.size(); }
    std::vector<InterpolationFactor> factors;
    std::vector<const TVorMeshObject*> frames;
    std::vector<float> errors;
};

// Errors of frames [begin, end) of a segment, in frame order, into batch.errors; the frame
// objects come from objectOf. Returns how many leading frames were measured; the caller acts
// on those first and then hands the next one to Report, exactly as measuring one by one would.
template <typename ObjectOf>
std::size_t MeasureRange(const Segment& segment, int32_t begin, int32_t end, ObjectOf objectOf,
                         Batch& batch)
{
    const auto count = static_cast<std::size_t>(end - begin);
    for (std::size_t k = 0; k < count; ++k) {
        const int32_t i = begin + static_cast<int32_t>(k);
        batch.factors[k] = MakeInterpolationFactor(segment.from, segment.to, i);
        batch.frames[k] = objectOf(i);
    }
    return InterpolationErrors(std::span(batch.factors).first(count),
                               std::span(batch.frames).first(count), *segment.first,
                               *segment.second, std::span(batch.errors).first(count));
}

// InterpolationError's own report (diagnostic line and error) for a frame that failed a check.
template <typename ObjectOf>
[[noreturn]] void Report(const Segment& segment, int32_t i, ObjectOf objectOf)
{
    InterpolationError(MakeInterpolationFactor(segment.from, segment.to, i), *objectOf(i),
                       *segment.first, *segment.second);
    throw TVorError("Vertex counts must be identical"); // not reached: the check failed
}

} // namespace

void TTarvo_Application::RequireAllFrames() const
{
    if (std::any_of(Frames.begin(), Frames.end(), [](const auto& frame) { return !frame; }))
        throw TVorError("All frames must be present for auto optimize");
}

float TTarvo_Application::LargestInterpolationError(int32_t step) const
{
    if (step < 1) throw TVorError("The key-frame step must be at least 1");
    RequireAllFrames();
    const auto objectOf = [this](int32_t i) { return Frame(i)->Objects.front().get(); };
    const auto count = static_cast<int64_t>(Frames.size());
    float largest = 0.0f;
    Batch batch(kBatch);
    const auto batchSize = static_cast<int32_t>(batch.Size());
    const std::vector<float>& errors = batch.errors;
    int32_t b = 0;
    for (int64_t end64 = step; end64 < count; end64 += step) {
        const auto end = static_cast<int32_t>(end64);
        const Segment segment{objectOf(b), objectOf(end), b, end};
        for (int32_t i = b + 1; i < end; i += batchSize) {
            const int32_t last = std::min(end, i + batchSize);
            const auto valid =
                static_cast<int32_t>(MeasureRange(segment, i, last, objectOf, batch));
            for (int32_t k = 0; k < valid; ++k)
                if (errors[static_cast<std::size_t>(k)] > largest)
                    largest = errors[static_cast<std::size_t>(k)];
            if (i + valid < last) Report(segment, i + valid, objectOf);
        }
        b = end;
    }
    return largest;
}

void TTarvo_Application::Optimize(float tolerance)
{
    RequireAllFrames();
    const auto count = static_cast<int32_t>(Frames.size());
    for (int32_t i = 0; i < count; ++i)
        TurnFrameOn(i);
    const auto objectOf = [this](int32_t i) { return Frame(i)->Objects.front().get(); };

    Batch batch(kBatch);
    const auto batchSize = static_cast<int32_t>(batch.Size());
    const std::vector<float>& errors = batch.errors;
    int32_t a = 0;
    int32_t end = 2;
    while (end < count) {
        const Segment segment{objectOf(a), objectOf(end), a, end};
        bool failed = false;
        // Measured a batch at a time; the decisions are taken frame by frame in order, so a
        // batch measured past the failing frame changes nothing.
        for (int32_t i = a + 1; i < end && !failed; i += batchSize) {
            const int32_t last = std::min(end, i + batchSize);
            const auto valid =
                static_cast<int32_t>(MeasureRange(segment, i, last, objectOf, batch));
            for (int32_t k = i; k < i + valid; ++k) {
                if (errors[static_cast<std::size_t>(k - i)] > tolerance) {
                    failed = true;
                    break;
                }
                TurnFrameOff(k);
            }
            if (!failed && i + valid < last) Report(segment, i + valid, objectOf);
        }
        if (failed) {
            a = end - 1;
            end += 2;
        } else {
            end += 1;
        }
    }
}
