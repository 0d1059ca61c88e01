// The "Weights" choice beside the key-frame mode: solved weights pick their own key frames,
// the error strip measures the frames as solved, the preview draws exactly those frames, and
// the choice is there again in the next window.
#include "UiTestSupport.h"

#include "preview/PreviewData.h"
#include "preview/PreviewScene.h"
#include "project/FrameErrors.h"
#include "project/KeyModes.h"
#include "project/SolvedFrames.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"
#include "ui/AnimationPage.h"
#include "ui/KeyModeChoice.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>

namespace tarvo_ui_test {
namespace {

TEST_F(WindowTest, SolvedWeightsChoicePreviewsTheSolvedFrames)
{
    constexpr int kFrames = 24;
    MakeWalk(kFrames);
    BrowseBaseMesh();
    LoadFrames(kFrames);
    TTarvo_Application& app = *Form->App();
    auto* weights = Find<QComboBox>("Weights_cb");
    auto* mode = Find<QComboBox>("KeyMode_cb");
    ASSERT_TRUE(weights && mode);
    weights->setCurrentIndex(0);
    EXPECT_EQ(app.Weights, TWeightsMode::Neighbours);
    weights->setCurrentIndex(1);
    EXPECT_EQ(app.Weights, TWeightsMode::Solved);
    EXPECT_EQ(QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                  .value(QStringLiteral("KeyFrames/Weights"))
                  .toInt(),
              1);

    mode->setCurrentIndex(int(TKeyMode::MaxDeviation));
    Find<QDoubleSpinBox>("MaxDeviation_sb")->setValue(1.0);
    Click("Label68");
    std::vector<int> chosen;
    for (int f = 0; f < kFrames; ++f)
        if (app.Frame(f)->KeyFrame) chosen.push_back(f);
    const float distance = SolvedMaxDeviationCommand(app, 1.0f);
    std::vector<int> again;
    for (int f = 0; f < kFrames; ++f)
        if (app.Frame(f)->KeyFrame) again.push_back(f);
    EXPECT_EQ(chosen, again);

    // The strip and its largest value measure the solved frames.
    Click("Label12"); // to the Animation page
    Find<QComboBox>("ErrorMeasure_cb")->setCurrentIndex(1);
    const TFrameErrorTable& errors = Form->AnimationPage()->FrameErrors();
    const std::vector<float> worst = FrameWorstVertices(app);
    for (int f = 0; f < kFrames; ++f) {
        EXPECT_EQ(errors.Error(f), app.Frame(f)->KeyFrame ? 0.0f : worst[std::size_t(f)]) << f;
        EXPECT_LE(worst[std::size_t(f)], distance) << f;
    }

    // The preview draws a frame between the targets as the file plays it.
    const auto table = app.SolvedWeights();
    ASSERT_NE(table, nullptr);
    int between = 1;
    while (app.Frame(between)->KeyFrame)
        ++between;
    app.CurrentFrame = between;
    TVorVertices centres;
    ComputeAutoLookCentres(app, centres);
    TPreviewScene scene;
    BuildPreviewScene(app, TPreviewControls{}, centres, ComputeAnimationBounds(app), scene);
    std::vector<Vec3> played;
    std::vector<Vec3> normals;
    ASSERT_TRUE(SolvedFrameLists(app, *table, between, played, &normals));
    ASSERT_TRUE(scene.Indexed);
    ASSERT_EQ(scene.Positions.size(), played.size());
    for (std::size_t v = 0; v < played.size(); ++v) {
        EXPECT_EQ(scene.Positions[v].x, played[v].x) << v;
        EXPECT_EQ(scene.Positions[v].y, played[v].y) << v;
        EXPECT_EQ(scene.Positions[v].z, played[v].z) << v;
    }

    // The next window starts with solved weights; back to the blend for the next tests.
    QWidget page;
    const TKeyModeChoice next(&page, 0, 0);
    EXPECT_EQ(next.Weights(), TWeightsMode::Solved);
    weights->setCurrentIndex(0);
    mode->setCurrentIndex(int(TKeyMode::AutoOptimize));
    EXPECT_EQ(app.Weights, TWeightsMode::Neighbours);
}

} // namespace
} // namespace tarvo_ui_test
