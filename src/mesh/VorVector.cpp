// Float32 vector operations on triples (and pairs) of floats.
#include "mesh/VorVector.h"

#include <cmath>
#include <cstring>

void Vec3Copy(float* dst, const float* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

void CopyFloats(float* dst, const float* src, int n)
{
    // memmove lets the two ranges overlap. The n > 0 test also keeps a negative n from turning
    // into a huge size_t.
    if (n > 0) std::memmove(dst, src, static_cast<std::size_t>(n) * sizeof(float));
}

void Vec3Difference(float* out, const float* a, const float* b)
{
    // All three differences are taken before the first write, so out may be a or b.
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Vec3AddTo(float* dst, const float* v)
{
    dst[0] += v[0];
    dst[1] += v[1];
    dst[2] += v[2];
}

void Vec3SubtractFrom(float* dst, const float* v)
{
    dst[0] -= v[0];
    dst[1] -= v[1];
    dst[2] -= v[2];
}

void Vec3Cross(float* out, const float* a, const float* b)
{
    // Computed into locals first so that out may alias a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float Vec3Length(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Vec3Normalize(float* v)
{
    const float length = Vec3Length(v);
    // The test is for exact zero: a zero vector stays as it is instead of becoming NaN, while a
    // tiny nonzero length still divides.
    if (length != 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
    return length;
}

bool NearlyEqual(float a, float b, float tol)
{
    // Strict on both sides, so a tol of 0 rejects even equal values, and a NaN on either side
    // gives false.
    return a - tol < b && b < a + tol;
}

bool AllNearlyEqual(const float* a, const float* b, int n, float tol)
{
    for (int k = 0; k < n; ++k) {
        // Stops at the first pair outside tol; with n of 0 or less nothing is compared and the
        // result is true.
        if (!NearlyEqual(a[k], b[k], tol)) return false;
    }
    return true;
}
