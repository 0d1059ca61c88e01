/*
 * Checks the raw byte list, the typed vertex and face lists and the small float vector functions.
 * Storage grows through SetCount or SetAt, new elements arrive as zero bytes, and At gives a null
 * pointer for an index outside the count. The tests therefore dirty memory or choose indices at
 * the very edge of the list before they look at it. The vector tests use values whose results can
 * be worked out by hand.
 */
#include "mesh/VorLists.h"
#include "mesh/VorStaticList.h"
#include "mesh/VorVector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>

// Under AddressSanitizer an impossible allocation must fail the ordinary way (bad_alloc).
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer calls this hook by name, hence the C linkage. By default it would end the
    // process at the oversized request in ImpossibleSizeThrowsAndLeavesTheListAlone.
    return "allocator_may_return_null=1";
}

namespace {

// Compares bytes, not values, so padding counts and a float -0.0 would fail.
bool AllZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] != 0) return false;
    }
    return true;
}

TEST(StaticList, ElementSizeIsAtLeastOne)
{
    for (const int32_t size : {0, -3, 1})
        EXPECT_EQ(TVorStaticList(size).ElementSize(), 1);
    TVorStaticList list(12);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Data(), nullptr);
    EXPECT_EQ(list.At(0), nullptr);
}

TEST(StaticList, SetCountKeepsOldElementsAndZeroFillsNewOnes)
{
    TVorStaticList list(4);
    list.SetCount(3);
    for (int32_t i = 0; i < 3; ++i)
        std::memset(list.At(i), 0xAB, 4);
    // Elements 1 and 2 still hold 0xAB when dropped, so the next growth must clear memory even if
    // it reuses the same block.
    list.SetCount(1); // drops elements 1 and 2
    list.SetCount(5);
    EXPECT_EQ(list.Count(), 5);
    const auto* first = static_cast<const unsigned char*>(list.At(0));
    EXPECT_EQ(first[0], 0xAB);
    EXPECT_TRUE(AllZero(list.At(1), 4 * 4)); // no trace of the dropped elements
    list.SetCount(-5);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.At(0), nullptr);
}

TEST(StaticList, AtChecksTheIndex)
{
    TVorStaticList list(8);
    list.SetCount(10);
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(list.At(10), nullptr);
    // Data is a byte pointer: index 9 times 8 bytes is offset 72.
    EXPECT_EQ(list.At(9), list.Data() + 72);
    EXPECT_FALSE(list.IsValidIndex(10));
    list.SetCount(0);
    EXPECT_EQ(list.At(0), nullptr);
}

TEST(StaticList, ImpossibleSizeThrowsAndLeavesTheListAlone)
{
    TVorStaticList list(1 << 20);
    list.SetCount(1);
    const auto* before = list.Data();
    // About 2^31 elements of 2^20 bytes ask for some 2^51 bytes. The old block must survive the
    // failed attempt.
    EXPECT_THROW(list.SetCount(std::numeric_limits<int32_t>::max()), std::bad_alloc);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Data(), before);
}

TEST(ElementLists, NewElementsAreZeroNotMinusOne)
{
    TVorFaces faces;
    faces.SetCount(1);
    const TVorFace& face = *faces.At(0);
    // Growing a list runs no constructor: such a face names vertex 0 and material 0, while a
    // constructed TVorFace holds -1 throughout.
    EXPECT_TRUE(AllZero(&face, sizeof face));
    const TVorFace fresh;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fresh.VertexIndex[i], -1);
        EXPECT_EQ(fresh.TexVertexIndex[i], -1);
        EXPECT_EQ(fresh.Reserved[i], -1);
    }
    EXPECT_EQ(fresh.MaterialIndex, -1);
}

TEST(ElementLists, SetAtGrowsInStepsAndCopiesEverything)
{
    TVorVertices vertices;
    vertices.SetAt(5000, Vec3{1, 2, 3}, 1024);
    // Index 5000 needs 5001 elements, rounded up to 5 * 1024 = 5120, which leaves 119 zeroed ones
    // after it.
    EXPECT_EQ(vertices.Count(), 5120);
    EXPECT_EQ(vertices.At(5000)->y, 2.0f);
    EXPECT_TRUE(AllZero(vertices.Data(), 5000 * sizeof(Vec3)));
    EXPECT_TRUE(AllZero(vertices.At(5001), 119 * sizeof(Vec3)));

    TVorFaces faces;
    TVorFace face;
    face.Reserved[1] = 77;
    faces.SetAt(0, face, 1);
    EXPECT_EQ(faces.At(0)->Reserved[1], 77);
    EXPECT_EQ(faces.At(0)->MaterialIndex, -1);
}

TEST(ElementLists, GrowingAMillionElementsInStepsKeepsEveryValue)
{
    TVorVertices vertices;
    const int32_t n = 1'000'000;
    for (int32_t i = 0; i < n; ++i)
        vertices.SetAt(i, Vec3{float(i), 0, 0}, 1024);
    // Growth in steps of 1024 ends at 1,000,448 elements, so the count is trimmed to n. Whole
    // numbers below 2^24 are exact in a float, so the values can be compared with ==.
    vertices.SetCount(n);
    EXPECT_EQ(vertices.Count(), n);
    for (int32_t i = 0; i < n; i += 9973)
        ASSERT_EQ(vertices.At(i)->x, float(i));
}

TEST(Vectors, Operations)
{
    float v[3] = {0, 0, 0};
    // The return value is the length before scaling; a zero vector stays zero instead of being
    // divided by 0.
    EXPECT_EQ(Vec3Normalize(v), 0.0f);
    EXPECT_EQ(v[0], 0.0f);
    float w[3] = {3, 0, 4};
    EXPECT_EQ(Vec3Normalize(w), 5.0f);
    EXPECT_FLOAT_EQ(w[0], 0.6f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_FLOAT_EQ(w[2], 0.8f);

    const float a[3] = {1, 0, 0};
    const float b[3] = {0, 1, 0};
    float c[3];
    Vec3Cross(c, a, b);
    EXPECT_EQ(c[2], 1.0f);
    float d[3] = {1, 2, 3};
    // Writing straight into d would overwrite d[1] with 3 before d[2] is computed from it, giving
    // -3 instead of -2.
    Vec3Cross(d, d, a); // out may be an input
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 3.0f);
    EXPECT_EQ(d[2], -2.0f);

    // The tolerance is exclusive: a difference of exactly 0.5 is not near.
    EXPECT_FALSE(NearlyEqual(1, 1.5f, 0.5f));
    EXPECT_TRUE(NearlyEqual(1, 1.4f, 0.5f));
    const float p[3] = {1, 2, 3};
    const float q[3] = {1, 2, 3.6f};
    // Only the third axis differs by too much (0.6), so comparing just two axes succeeds.
    EXPECT_FALSE(AllNearlyEqual(p, q, 3, 0.5f));
    EXPECT_TRUE(AllNearlyEqual(p, q, 2, 0.5f));
}

} // namespace
