#pragma once
// The check that keeps NaN and infinity out of the model: every reader of vertex positions
// runs it once over what it read, so no export, blend or bound ever sees such a value.
#include "mesh/VorVector.h"

#include <cstdint>
#include <optional>
#include <string>

// The first vertex of the count at vertices with a coordinate that is NaN or infinite
// (a number too large for a float32 reads as infinite), or nullopt. One pass over the
// exponent bits, in bulk: it costs next to nothing beside the read that made the vertices.
std::optional<int32_t> FirstNonFiniteVertex(const Vec3* vertices, int32_t count);

// "x y z" of a vertex as the messages show it ("nan 0 1", "inf 2 3").
std::string VertexText(const Vec3& vertex);
