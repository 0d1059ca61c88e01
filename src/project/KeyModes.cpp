// The key-frame modes beside Auto Optimize, on the project's frames.
#include "project/KeyModes.h"

#include "base/VorError.h"
#include "project/KeySearch.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"

#include <cmath>

namespace {

keysearch::TProgress ProgressOf(TTarvo_Application& app)
{
    return [&app](int32_t done, int32_t total) { app.Host().ReportProgress(done, total); };
}

void Finish(TTarvo_Application& app, const std::vector<int32_t>& keys)
{
    TurnOnOnly(app, keys);
    const auto count = static_cast<int>(app.Frames.size());
    app.Host().ReportProgress(count, count);
}

} // namespace

void TurnOnOnly(TTarvo_Application& app, const std::vector<int32_t>& keys)
{
    for (int32_t i = 0; i < static_cast<int32_t>(app.Frames.size()); ++i)
        app.TurnFrameOff(i);
    for (const int32_t key : keys)
        app.TurnFrameOn(key);
}

float FewestKeysCommand(TTarvo_Application& app, int32_t sliderPosition)
{
    app.RequireMesh();
    app.RequireAllFrames();
    const float tolerance = SliderTolerance(app, sliderPosition);
    Finish(app, keysearch::FewestKeyFrames(FrameObjects(app), keysearch::TMeasure::Mean, tolerance,
                                           ProgressOf(app)));
    return tolerance;
}

float BudgetCommand(TTarvo_Application& app, int32_t maxKeys, int32_t sliderPosition)
{
    app.RequireMesh();
    app.RequireAllFrames();
    const std::vector<const TVorMeshObject*> objects = FrameObjects(app);
    if (sliderPosition >= 0) {
        const float tolerance = SliderTolerance(app, sliderPosition);
        std::vector<int32_t> keys = keysearch::FewestKeyFrames(objects, keysearch::TMeasure::Mean,
                                                               tolerance, ProgressOf(app));
        if (static_cast<int32_t>(keys.size()) <= std::max(maxKeys, 2)) {
            Finish(app, keys);
            return keysearch::LargestError(objects, keys, keysearch::TMeasure::Mean);
        }
    }
    const keysearch::TBudget budget = keysearch::BudgetKeyFrames(objects, maxKeys, ProgressOf(app));
    Finish(app, budget.Keys);
    return budget.Largest;
}

float MaxDeviationCommand(TTarvo_Application& app, float percent)
{
    if (!std::isfinite(percent) || percent < 0)
        throw TVorError("The deviation must be a percentage of at least 0");
    app.RequireMesh();
    app.RequireAllFrames();
    const float size = FigureSize(app);
    if (!(size > 0) || !std::isfinite(size))
        throw TVorError("The figure has no size (all vertices of the base mesh lie at one point), "
                        "so a deviation in % of its size cannot be measured");
    const float distance = percent * 0.01f * size;
    Finish(app, keysearch::FewestKeyFrames(FrameObjects(app), keysearch::TMeasure::Worst, distance,
                                           ProgressOf(app)));
    return distance;
}
