// The key-frame modes beside Auto Optimize, on the project's frames.
#include "project/KeyModes.h"

#include "base/VorError.h"
#include "project/FrameErrors.h"
#include "project/KeySearch.h"
#include "project/SolvedFrames.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The callback holds app by reference, so it must not outlive the command that passes it to a
// search.
keysearch::TProgress ProgressOf(TTarvo_Application& app)
{
    return [&app](int32_t done, int32_t total) { app.Host().ReportProgress(done, total); };
}

// Applies the keys and then reports the full count, because the fewest-keys search reports at the
// start of each layer, before its last frames are reached.
void Finish(TTarvo_Application& app, const std::vector<int32_t>& keys)
{
    TurnOnOnly(app, keys);
    const auto count = static_cast<int>(app.Frames.size());
    app.Host().ReportProgress(count, count);
}

} // namespace

void TurnOnOnly(TTarvo_Application& app, const std::vector<int32_t>& keys)
{
    // Everything is switched off first, so no key frame of an earlier choice survives.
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
    // The tolerance's own key frames are kept only if they fit the budget: with maxKeys 10, a
    // result of 7 is taken, while 14 leads to the budget search. The floor of 2 is the one
    // BudgetKeyFrames uses, since the first and last frames are always keys.
    if (sliderPosition >= 0) {
        const float tolerance = SliderTolerance(app, sliderPosition);
        std::vector<int32_t> keys = keysearch::FewestKeyFrames(objects, keysearch::TMeasure::Mean,
                                                               tolerance, ProgressOf(app));
        if (static_cast<int32_t>(keys.size()) <= std::max(maxKeys, 2)) {
            Finish(app, keys);
            // The search returns only the keys, so their error is measured here.
            return keysearch::LargestError(objects, keys, keysearch::TMeasure::Mean);
        }
    }
    const keysearch::TBudget budget = keysearch::BudgetKeyFrames(objects, maxKeys, ProgressOf(app));
    Finish(app, budget.Keys);
    return budget.Largest;
}

namespace {

// percent % of the figure's size, after the checks every deviation command makes.
float DeviationDistance(TTarvo_Application& app, float percent)
{
    if (!std::isfinite(percent) || percent < 0)
        throw TVorError("The deviation must be a percentage of at least 0");
    app.RequireMesh();
    app.RequireAllFrames();
    const float size = FigureSize(app);
    // Written as a negation so that a NaN size is refused as well.
    if (!(size > 0) || !std::isfinite(size))
        throw TVorError("The figure has no size (all vertices of the base mesh lie at one point), "
                        "so a deviation in % of its size cannot be measured");
    // 2 percent of a figure of size 1.5 is a distance of 0.03.
    return percent * 0.01f * size;
}

} // namespace

float SolvedFewestCommand(TTarvo_Application& app, int32_t sliderPosition)
{
    app.RequireMesh();
    app.RequireAllFrames();
    const float tolerance = SliderTolerance(app, sliderPosition);
    ChooseSolvedTargetsCommand(app, {keysearch::TMeasure::Mean, tolerance, 0, 0});
    return tolerance;
}

float SolvedBudgetCommand(TTarvo_Application& app, int32_t maxKeys, int32_t sliderPosition)
{
    app.RequireMesh();
    app.RequireAllFrames();
    // Without a slide bar position the infinite tolerance accepts any finite error. The floor is 1
    // target here, not the 2 key frames of BudgetCommand.
    solved::TChoiceGoal goal{keysearch::TMeasure::Mean, std::numeric_limits<float>::infinity(),
                             std::max(maxKeys, 1), 0};
    if (sliderPosition >= 0) goal.Tolerance = SliderTolerance(app, sliderPosition);
    ChooseSolvedTargetsCommand(app, goal);
    // Computed after the choice, because the table reads the project's state, which the choice has
    // just changed.
    TFrameErrorTable table;
    table.Compute(app);
    return table.Largest();
}

float SolvedMaxDeviationCommand(TTarvo_Application& app, float percent)
{
    const float distance = DeviationDistance(app, percent);
    // The worst measure makes the distance a limit for each single vertex; the slide bar commands
    // limit a frame's mean error.
    ChooseSolvedTargetsCommand(app, {keysearch::TMeasure::Worst, distance, 0, 0});
    return distance;
}

float MaxDeviationCommand(TTarvo_Application& app, float percent)
{
    // Checks the percentage, the mesh and the frames before any key frame is switched, so a
    // refused call leaves the current choice alone.
    const float distance = DeviationDistance(app, percent);
    Finish(app, keysearch::FewestKeyFrames(FrameObjects(app), keysearch::TMeasure::Worst, distance,
                                           ProgressOf(app)));
    return distance;
}
