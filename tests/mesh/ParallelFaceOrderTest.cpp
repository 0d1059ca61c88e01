// The face sort on many threads leaves the faces in the one-thread order, and per-vertex face
// lists that follow the faces through the sort equal lists built afresh from the sorted faces
// (also when the lists no longer described the faces before the sort: they are rebuilt).
#include "base/ThreadPool.h"
#include "mesh/VorMesh.h"
#include "support/TestTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t kVertices = 30000;

void MakeObject(TVorMeshObject& object, int materials, unsigned seed, int32_t faces = 120000)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> vertex(0, kVertices - 1);
    std::uniform_int_distribution<int32_t> material(-1, materials - 1);
    object.Vertices.SetCount(kVertices);
    object.Faces.SetCount(faces);
    for (int32_t f = 0; f < object.Faces.Count(); ++f) {
        TVorFace& face = *object.Faces.At(f);
        const int32_t a = vertex(random);
        // Some faces name a vertex twice: listed twice for it.
        face.VertexIndex[0] = a;
        face.VertexIndex[1] = f % 97 == 0 ? a : vertex(random);
        face.VertexIndex[2] = vertex(random);
        face.MaterialIndex = material(random);
        face.Reserved[0] = f % 5 == 0 ? f : -1; // carried with the face
    }
}

std::vector<std::vector<int32_t>> Lists(const TVorVertexFaces& lists)
{
    std::vector<std::vector<int32_t>> out;
    for (int32_t v = 0; v < lists.Count(); ++v)
        out.emplace_back(lists.FacesOf(v).begin(), lists.FacesOf(v).end());
    return out;
}

// A corner moved to another vertex after the lists were built (as a weld does).
void Move(TVorMeshObject& object)
{
    int32_t& corner = object.Faces.At(7)->VertexIndex[2];
    corner = (corner + 1) % kVertices;
}

class ParallelFaceOrder : public ::testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override
    {
        if (tarvo_test::ParallelRowsOnly() && GetParam() < 2)
            GTEST_SKIP() << "one thread: nothing here runs in parallel";
    }
    void TearDown() override { TThreadPool::SetThreadCount(0); }
};

TEST_P(ParallelFaceOrder, SameOrderAndListsAsOneThreadAndAFreshBuild)
{
    for (const int materials : {1, 3, 40}) {
        for (const bool staleLists : {false, true}) {
            TVorMeshObject expected;
            MakeObject(expected, materials, 5);
            TThreadPool::SetThreadCount(1);
            expected.SortFacesByMaterial();

            TVorMeshObject sorted;
            MakeObject(sorted, materials, 5);
            sorted.BuildVertexFaces();
            if (staleLists) Move(sorted);
            TThreadPool::SetThreadCount(GetParam());
            sorted.SortFacesByMaterial();

            TVorMeshObject reference;
            MakeObject(reference, materials, 5);
            if (staleLists) Move(reference);
            TThreadPool::SetThreadCount(1);
            reference.SortFacesByMaterial();
            reference.BuildVertexFaces();

            ASSERT_EQ(sorted.Faces.Count(), reference.Faces.Count());
            EXPECT_EQ(std::memcmp(sorted.Faces.Data(), reference.Faces.Data(),
                                  sizeof(TVorFace) * std::size_t(reference.Faces.Count())),
                      0)
                << materials << " materials";
            if (!staleLists) {
                EXPECT_EQ(std::memcmp(sorted.Faces.Data(), expected.Faces.Data(),
                                      sizeof(TVorFace) * std::size_t(expected.Faces.Count())),
                          0);
            }
            ASSERT_TRUE(sorted.VertexFaces);
            EXPECT_EQ(Lists(*sorted.VertexFaces), Lists(*reference.VertexFaces))
                << materials << " materials, stale lists " << staleLists;
        }
    }
}

// Ranges large enough to be partitioned on all threads too: random materials, runs of equal
// ones, already sorted and reversed lists (the inputs where the partition's swaps and steps
// differ most). With only the parallel rows, fewer faces, still well past the size from which a
// range is partitioned on all threads.
TEST_P(ParallelFaceOrder, LargeRangesEndInTheOneThreadOrder)
{
    const int32_t faceCount = tarvo_test::ParallelRowsOnly() ? 320000 : 600000;
    enum class Layout { Random, Runs, Sorted, Reversed };
    // With only the parallel rows: one material (every face swapped) and many.
    const std::vector<int> materialCounts =
        tarvo_test::ParallelRowsOnly() ? std::vector<int>{1, 40} : std::vector<int>{1, 2, 6, 40};
    for (const Layout layout : {Layout::Random, Layout::Runs, Layout::Sorted, Layout::Reversed}) {
        for (const int materials : materialCounts) {
            TVorMeshObject expected;
            MakeObject(expected, materials, 11, faceCount);
            TVorFace* faces = expected.Faces.Data();
            for (int32_t f = 0; f < faceCount; ++f) {
                if (layout == Layout::Runs) faces[f].MaterialIndex = (f / 5000) % materials;
                if (layout == Layout::Sorted)
                    faces[f].MaterialIndex = int32_t(int64_t{f} * materials / faceCount);
                if (layout == Layout::Reversed)
                    faces[f].MaterialIndex =
                        materials - 1 - int32_t(int64_t{f} * materials / faceCount);
            }
            TVorMeshObject sorted;
            MakeObject(sorted, 1, 11, faceCount);
            std::memcpy(sorted.Faces.Data(), faces, sizeof(TVorFace) * std::size_t(faceCount));
            TThreadPool::SetThreadCount(1);
            expected.SortFacesByMaterial();
            TThreadPool::SetThreadCount(GetParam());
            sorted.SortFacesByMaterial();
            EXPECT_EQ(std::memcmp(sorted.Faces.Data(), expected.Faces.Data(),
                                  sizeof(TVorFace) * std::size_t(faceCount)),
                      0)
                << "layout " << int(layout) << ", " << materials << " materials";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelFaceOrder, ::testing::Values(1u, 2u, 8u));

} // namespace
