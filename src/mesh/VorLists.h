#pragma once
// Typed element lists over TVorStaticList: vertices (and normals), faces, texture vertices.
#include "mesh/VorStaticList.h"
#include "mesh/VorVector.h"

#include <cassert>
#include <cstdint>

// One triangle: ten int32 values; a new face holds -1 in all of them.
struct TVorFace {
    int32_t VertexIndex[3] = {-1, -1, -1};
    int32_t TexVertexIndex[3] = {-1, -1, -1};
    int32_t MaterialIndex = -1;
    int32_t Reserved[3] = {-1, -1, -1};
};
static_assert(sizeof(TVorFace) == 40);

// Texture vertex: u then v.
struct TVorMap {
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(TVorMap) == 8);

template <typename T> class TVorElementList {
  public:
    TVorElementList() : list_(static_cast<int32_t>(sizeof(T))) {}
    int32_t Count() const { return list_.Count(); }
    T* At(int32_t i) { return static_cast<T*>(list_.At(i)); }
    const T* At(int32_t i) const { return static_cast<const T*>(list_.At(i)); }
    void SetCount(int32_t n) { list_.SetCount(n); }
    // See TVorStaticList::SetCountForOverwrite.
    void SetCountForOverwrite(int32_t n) { list_.SetCountForOverwrite(n); }
    // While i >= Count(), grows by growBy elements; then copies value into element i.
    void SetAt(int32_t i, const T& value, int32_t growBy)
    {
        assert(i >= 0 && growBy >= 1);
        if (i < 0 || i == INT32_MAX) return; // no element can have this index
        if (growBy < 1) growBy = 1;
        while (i >= list_.Count()) {
            const int64_t next = int64_t{list_.Count()} + growBy; // stops at INT32_MAX
            list_.SetCount(next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next));
        }
        *At(i) = value;
    }
    // Contiguous elements in order; null while empty.
    T* Data() { return reinterpret_cast<T*>(list_.Data()); }
    const T* Data() const { return reinterpret_cast<const T*>(list_.Data()); }
    TVorStaticList& List() { return list_; }
    const TVorStaticList& List() const { return list_; }

  private:
    TVorStaticList list_;
};

using TVorVertices = TVorElementList<Vec3>;
using TVorFaces = TVorElementList<TVorFace>;
using TVorMaps = TVorElementList<TVorMap>;
