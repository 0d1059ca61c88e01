#pragma once
// Three-float vector type and the float32 vector operations used everywhere.
#include <cmath>
#include <cstdint>

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(Vec3) == 12);

void Vec3Copy(float* dst, const float* src);
void CopyFloats(float* dst, const float* src, int n);
void Vec3Difference(float* out, const float* a, const float* b);
void Vec3AddTo(float* dst, const float* v);
void Vec3SubtractFrom(float* dst, const float* v);
void Vec3Cross(float* out, const float* a, const float* b);
float Vec3Length(const float* v);
// Divides v by its length unless the length is exactly 0; returns the length.
float Vec3Normalize(float* v);
// a - tol < b and b < a + tol, both strict.
bool NearlyEqual(float a, float b, float tol);
bool AllNearlyEqual(const float* a, const float* b, int n, float tol);

inline float* Ptr(Vec3& v)
{
    return &v.x;
}
inline const float* Ptr(const Vec3& v)
{
    return &v.x;
}

// The unit normal of triangle p, q, r: Vec3Cross(q - r, p - q), normalised, left as it is
// when its length is 0. It points to the side from which p, q, r run clockwise: the side the
// preview lights and the .dat files and the MAXScript export keep. Written out here, the same
// operations in the same order as the functions above (so the same bits), so that loops over
// thousands of faces inline it.
inline Vec3 TriangleNormal(const Vec3& p, const Vec3& q, const Vec3& r)
{
    const float ax = q.x - r.x, ay = q.y - r.y, az = q.z - r.z;
    const float bx = p.x - q.x, by = p.y - q.y, bz = p.z - q.z;
    Vec3 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length != 0.0f) {
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
    return n;
}
