#pragma once
// Exact comparison of a vector with its expected axes, one failure per axis that differs.
#include "mesh/VorVector.h"

#include <gtest/gtest.h>

inline void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}
