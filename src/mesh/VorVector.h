#pragma once
// Three-float vector type and the float32 vector operations used everywhere.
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
