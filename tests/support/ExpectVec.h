#pragma once
// Comparison of a vector with its expected axes, one failure per axis that differs: exact, or
// within a tolerance for results of arithmetic (camera, projection).
#include "mesh/VorVector.h"

#include <gtest/gtest.h>

inline void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

inline void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
