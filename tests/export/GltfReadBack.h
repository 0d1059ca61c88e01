/*
 * Holds an exported glTF against what the application itself would draw. ReadGltf loads the file
 * and joins the accessors of its primitives into flat arrays; ExpectPlaysAsThePreview works out
 * from the faces which base vertex each glTF vertex stands for, then morphs those arrays with the
 * weights of WeightsAt and compares them with the drawn vertices and the key objects' normals. The
 * fixtures own the application and a temporary folder, and a load helper has to run before
 * ExportAndCheck, which goes from export to comparison in one call. Helpers that return a value
 * report trouble as non-fatal failures, so a test goes on after them.
 */
#pragma once
// What the glTF export tests share: the file read back with an independent reader (tinygltf),
// every primitive's vertices one after another; the check of every frame against the
// preview's drawing; the fixtures (the generated walk, the seam mesh with two materials) and
// small pictures for textures.
#include "base/TarvoVersion.h"
#include "base/VorError.h"
#include "export/ExportAnimation.h"
#include "export/GltfClients.h"
#include "export/gltf/GltfDocument.h"
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfPlan.h"
#include "processing/Interpolation.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace tarvo_gltf_test {

namespace fs = std::filesystem;

using tarvo_test::ExpectValidGltf;
using tarvo_test::PlayWithThree;
using tarvo_test::ThreePlay;

// Keeps the image bytes as stored instead of decoding them.
inline bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                           const unsigned char* bytes, int size, void*)
{
    // The encoded bytes land where tinygltf would put decoded pixels, so a test can compare them
    // as they are or hand them to Pixels. Returning true tells the loader that the image was read.
    image->image.assign(bytes, bytes + size);
    return true;
}

// Picks the binary or the text reader by the extension, which must be exactly ".glb" for the
// binary one.
inline tinygltf::Model LoadGltf(const std::string& path)
{
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepImageBytes, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    const bool binary = fs::path(path).extension() == ".glb";
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                           : loader.LoadASCIIFromFile(&model, &error, &warning, path);
    // ASSERT_ macros cannot be used in a function that returns a value, so the failure is recorded
    // and the caller gets whatever was loaded, possibly an empty model.
    if (!ok) ADD_FAILURE() << "tinygltf cannot read " << path << ": " << error << warning;
    return model;
}

// An accessor's values as floats (or as integers for indices), with sparse values applied.
inline std::vector<double> ReadAccessor(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    const std::size_t components = static_cast<std::size_t>(
        tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)));
    // The zeros matter: glTF lets an accessor have no buffer view, and its elements then count as
    // zero except where sparse values replace them. Ten VEC3 elements give 30 values here.
    std::vector<double> values(accessor.count * components, 0.0);
    // Reads one component through memcpy, since the bytes need not be aligned for its type. A
    // double holds each float and 32-bit integer exactly, so nothing is rounded; other component
    // types fail the test and read as 0.
    const auto element = [&](int componentType, const unsigned char* p) -> double {
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t u;
            std::memcpy(&u, p, 2);
            return u;
        }
        }
        ADD_FAILURE() << "component type " << componentType;
        return 0.0;
    };
    // The pointer reaches into the model's own buffer, so it is good only while the model lives
    // unchanged.
    const auto viewData = [&](int view, std::size_t offset) {
        const tinygltf::BufferView& v = model.bufferViews.at(static_cast<std::size_t>(view));
        return model.buffers.at(static_cast<std::size_t>(v.buffer)).data.data() + v.byteOffset +
               offset;
    };
    const int size =
        tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    if (accessor.bufferView >= 0) {
        const unsigned char* p = viewData(accessor.bufferView, accessor.byteOffset);
        // Values are taken as tightly packed: value i starts i * size bytes after the accessor's
        // first byte.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = element(accessor.componentType, p + i * static_cast<std::size_t>(size));
    }
    // Has to come after the dense values, because sparse entries overwrite them.
    if (accessor.sparse.isSparse) {
        const auto& sparse = accessor.sparse;
        const unsigned char* indices = viewData(
            sparse.indices.bufferView, static_cast<std::size_t>(sparse.indices.byteOffset));
        const unsigned char* data =
            viewData(sparse.values.bufferView, static_cast<std::size_t>(sparse.values.byteOffset));
        const int indexSize =
            tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(sparse.indices.componentType));
        for (int s = 0; s < sparse.count; ++s) {
            // The sparse index counts elements, not components: index 7 of a VEC3 accessor
            // replaces values 21 to 23. An index past the end makes values.at throw.
            const auto at = static_cast<std::size_t>(
                element(sparse.indices.componentType, indices + s * indexSize));
            // Replacement values are stepped at 4 bytes a component, the size of a float: entry 2,
            // component 1 of a VEC3 lies (2 * 3 + 1) * 4 = 28 bytes in.
            for (std::size_t c = 0; c < components; ++c)
                values.at(at * components + c) =
                    element(accessor.componentType, data + (s * components + c) * 4);
        }
    }
    return values;
}

// The morph weights of the animation at time t: linear between keys, held outside them.
inline std::vector<double> WeightsAt(const tinygltf::Model& model, double t, std::size_t targets)
{
    // Without an animation the weights are all zero, so the base shape shows at every time.
    if (model.animations.empty()) return std::vector<double>(targets, 0.0);
    const tinygltf::AnimationSampler& sampler = model.animations[0].samplers.at(0);
    EXPECT_EQ(sampler.interpolation, "LINEAR");
    const std::vector<double> times = ReadAccessor(model, sampler.input);
    const std::vector<double> weights = ReadAccessor(model, sampler.output);
    // The output accessor holds the weights key after key, so with 3 targets key 2 occupies values
    // 6 to 8.
    const auto key = [&](std::size_t k) {
        return std::vector<double>(weights.begin() + static_cast<long>(k * targets),
                                   weights.begin() + static_cast<long>((k + 1) * targets));
    };
    // These two returns also bound the search below: past them t lies strictly between the first
    // and the last key, so times[k + 1] always exists.
    if (t <= times.front()) return key(0);
    if (t >= times.back()) return key(times.size() - 1);
    std::size_t k = 0;
    while (times[k + 1] < t)
        ++k;
    // For keys at 0.5 and 1.0 and t = 0.75, s is 0.5. A t that falls exactly on a key ends the
    // search one key earlier with s = 1, which gives that key's weights.
    const double s = (t - times[k]) / (times[k + 1] - times[k]);
    std::vector<double> out(targets);
    for (std::size_t i = 0; i < targets; ++i)
        out[i] = (1 - s) * weights[k * targets + i] + s * weights[(k + 1) * targets + i];
    return out;
}

// Every primitive's vertices one after another, as a reader that merges them sees the mesh;
// each primitive's indices counted from its first vertex there.
struct ReadBack {
    tinygltf::Model model;
    // Flat arrays: vertex i has its coordinates at 3i to 3i + 2 and its texture coordinates at 2i
    // and 2i + 1. The latter holds only if every primitive has TEXCOORD_0, as nothing is filled in
    // for one without it.
    std::vector<double> positions, normals, texCoords;
    std::vector<std::vector<double>> targets;       // POSITION deltas per target
    std::vector<std::vector<double>> normalTargets; // NORMAL deltas per target
    std::vector<std::vector<uint32_t>> indices;     // per primitive
    std::vector<std::size_t> firstVertex;           // per primitive
};

// Expects a single mesh; with any other number only the model is filled and the arrays stay empty.
inline ReadBack ReadGltf(const std::string& path)
{
    ReadBack r;
    r.model = LoadGltf(path);
    if (r.model.meshes.size() != 1) {
        ADD_FAILURE() << "expected one mesh in " << path;
        return r;
    }
    const tinygltf::Mesh& mesh = r.model.meshes[0];
    // The first primitive sets the number of targets, since glTF requires the same number for all
    // primitives of a mesh.
    const std::size_t targetCount = mesh.primitives.at(0).targets.size();
    r.targets.resize(targetCount);
    r.normalTargets.resize(targetCount);
    const auto append = [](std::vector<double>& all, const std::vector<double>& part) {
        all.insert(all.end(), part.begin(), part.end());
    };
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
        // Taken before the positions are appended. If the first primitive has 4 vertices, the
        // second starts at 4 and its index 0 is stored as 4.
        const std::size_t first = r.positions.size() / 3;
        r.firstVertex.push_back(first);
        append(r.positions, ReadAccessor(r.model, primitive.attributes.at("POSITION")));
        append(r.normals, ReadAccessor(r.model, primitive.attributes.at("NORMAL")));
        if (primitive.attributes.count("TEXCOORD_0"))
            append(r.texCoords, ReadAccessor(r.model, primitive.attributes.at("TEXCOORD_0")));
        EXPECT_EQ(primitive.targets.size(), targetCount);
        // The smaller count keeps a primitive with a different number of targets, already reported
        // above, from being read past the end of either list.
        for (std::size_t k = 0; k < std::min(targetCount, primitive.targets.size()); ++k) {
            append(r.targets[k], ReadAccessor(r.model, primitive.targets[k].at("POSITION")));
            append(r.normalTargets[k], ReadAccessor(r.model, primitive.targets[k].at("NORMAL")));
        }
        const std::vector<double> values = ReadAccessor(r.model, primitive.indices);
        std::vector<uint32_t>& indices = r.indices.emplace_back();
        for (const double index : values)
            indices.push_back(static_cast<uint32_t>(first + static_cast<std::size_t>(index)));
    }
    return r;
}

// Turns a mesh normal to the side from which the faces run counter-clockwise, which glTF takes as
// the front.
inline Vec3 Outward(const Vec3& meshNormal)
{
    return {-meshNormal.x, -meshNormal.y, -meshNormal.z};
}

// A smoothing normal at unit length, as glTF needs it; a zero one (a vertex whose faces
// cancel out) points along z.
inline Vec3 UnitLength(const Vec3& n)
{
    // Squared in double: a component of 1e-30 squares to 1e-60, which a float would flush to zero.
    const double length = std::sqrt(double{n.x} * n.x + double{n.y} * n.y + double{n.z} * n.z);
    // Written as a negated comparison so that a NaN length takes this branch too.
    if (!(length > 0.0)) return {0.0f, 0.0f, 1.0f};
    return {static_cast<float>(n.x / length), static_cast<float>(n.y / length),
            static_cast<float>(n.z / length)};
}

// The normals a viewer should shade frame f with, per base vertex: the key objects' normals
// around f (the base object's before the first key frame), turned to the side from which the
// faces run counter-clockwise (the mesh's own point the other way), blended as the positions
// are, each at unit length first.
inline void ExpectedNormals(const TTarvo_Application& app, int32_t f, std::vector<Vec3>& out)
{
    const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(f, true);
    // Emptied before the checks, so a frame that fails them cannot be compared with the previous
    // frame's normals; ExpectMorphed then throws when it looks up its first expected value.
    out.clear();
    if (!keys.A || !keys.B || !keys.A->Normals || !keys.B->Normals) {
        ADD_FAILURE() << "frame " << f << " has no smoothing normals on its key objects";
        return;
    }
    // Only the base object's vertices are compared, so a key object may have more normals but not
    // fewer.
    const int32_t count = app.BaseObject()->Vertices.Count();
    if (keys.A->Normals->Count() < count || keys.B->Normals->Count() < count) {
        ADD_FAILURE() << "frame " << f << ": the key objects' normals are fewer than the vertices";
        return;
    }
    // Each side is brought to unit length before blending, but the blend is not, because a
    // player's morph is a plain weighted sum too. With one key on both sides the normal is taken
    // as it is, without blending's rounding.
    for (int32_t v = 0; v < count; ++v) {
        const Vec3 a = UnitLength(Outward(*keys.A->Normals->At(v)));
        const Vec3 b = UnitLength(Outward(*keys.B->Normals->At(v)));
        out.push_back(keys.A == keys.B ? a : Blend(keys.Factor, a, b));
    }
}

// One attribute of frame f as a player morphs it (the base value plus each target's delta
// times its weight) against the expected value of the base vertex each glTF vertex stands for.
inline void ExpectMorphed(const char* what, int32_t f, const std::vector<double>& base,
                          const std::vector<std::vector<double>>& targets,
                          const std::vector<double>& w, const std::vector<int32_t>& baseOf,
                          const std::vector<Vec3>& expected)
{
    // The limit is tested per vertex, not per coordinate, so up to 7 failures can appear: 4 so
    // far, then 3 from the next vertex.
    int failures = 0;
    for (std::size_t i = 0; i < baseOf.size() && failures < 5; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            double value = base.at(i * 3 + c);
            // Sums the sizes of the terms, because rounding errors grow with them and not with the
            // result. Base 1 plus a delta of -1 at weight 1 gives value 0 but magnitude 2, so the
            // tolerance is about 1.9e-6 instead of almost nothing.
            double magnitude = std::abs(value);
            for (std::size_t k = 0; k < targets.size(); ++k) {
                value += w[k] * targets[k].at(i * 3 + c);
                magnitude += std::abs(w[k] * targets[k][i * 3 + c]);
            }
            const float want = (&expected.at(static_cast<std::size_t>(baseOf[i])).x)[c];
            const double tolerance = 8 * FLT_EPSILON * (magnitude + std::abs(want)) + 1e-30;
            if (std::abs(value - want) > tolerance) {
                ADD_FAILURE() << "frame " << f << ", glTF vertex " << i << " (base vertex "
                              << baseOf[i] << "), " << what << " coordinate " << c << ": " << value
                              << ", expected " << want;
                ++failures;
            }
        }
}

// Compares every frame 0..last row, positions and normals, corner by corner through the faces
// (so the reader's mapping from glTF vertices back to base vertices comes from the file
// alone), with the preview's drawing, each frame at the time of its file's number (the frame
// plus the first frame, over fps); checks the texture coordinates and that glTF vertices
// follow the base vertices in ascending order.
inline void ExpectPlaysAsThePreview(TTarvo_Application& app, const ReadBack& r, float fps,
                                    float scale)
{
    const TVorMeshObject& base = *app.BaseObject();
    // Joined in primitive order, the corners must follow the base mesh's faces: corner 7 is taken
    // as corner 1 of face 2. The mapping rests on this, so a wrong count ends the check at once.
    std::vector<uint32_t> corners;
    for (const auto& primitive : r.indices)
        corners.insert(corners.end(), primitive.begin(), primitive.end());
    ASSERT_EQ(corners.size(), static_cast<std::size_t>(base.Faces.Count()) * 3);
    const std::size_t vertexCount = r.positions.size() / 3;
    // -1 marks a glTF vertex that no corner has claimed yet. Several glTF vertices may share a
    // base vertex, as at a texture seam, but one glTF vertex may not stand for two.
    std::vector<int32_t> baseOf(vertexCount, -1);
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const TVorFace& face = *base.Faces.At(static_cast<int32_t>(c / 3));
        const int32_t v = face.VertexIndex[c % 3];
        ASSERT_LT(corners[c], vertexCount);
        ASSERT_TRUE(baseOf[corners[c]] == -1 || baseOf[corners[c]] == v)
            << "glTF vertex " << corners[c] << " stands for two base vertices";
        baseOf[corners[c]] = v;
        if (base.Maps.Count() > 0) {
            const TVorMap& map = *base.Maps.At(face.TexVertexIndex[c % 3]);
            EXPECT_EQ(r.texCoords.at(corners[c] * 2), map.u);
            // Texture coordinates in glTF start at the top of the picture, those of the mesh at
            // the bottom, so v = 0.25 must read back as 0.75. The comparison is exact, as u and 1
            // - v are floats widened to double.
            EXPECT_EQ(r.texCoords.at(corners[c] * 2 + 1), 1.0f - map.v);
        }
    }
    // Tight arrays: every primitive's vertices are used by its own faces.
    for (std::size_t i = 0; i < vertexCount; ++i) {
        ASSERT_NE(baseOf[i], -1) << "glTF vertex " << i << " is used by no face";
        // Order starts afresh in each primitive. Vertex 0 always starts one, so i - 1 below never
        // wraps round.
        const bool starts =
            std::find(r.firstVertex.begin(), r.firstVertex.end(), i) != r.firstVertex.end();
        if (!starts) {
            // Equal neighbours are allowed, since a base vertex split at a seam appears more than
            // once.
            EXPECT_LE(baseOf[i - 1], baseOf[i]) << "glTF vertices out of order at " << i;
        }
    }
    for (std::size_t p = 0; p < r.indices.size(); ++p) {
        // With first vertices 0 and 4 and 7 vertices in all, primitive 0 may use 0 to 3 and
        // primitive 1 may use 4 to 6.
        const std::size_t end = p + 1 < r.firstVertex.size() ? r.firstVertex[p + 1] : vertexCount;
        for (const uint32_t index : r.indices[p])
            ASSERT_TRUE(index >= r.firstVertex[p] && index < end)
                << "primitive " << p << " draws another primitive's vertex " << index;
    }

    // Asks for every base vertex in order, so that expected[v] belongs to base vertex v, as baseOf
    // needs.
    std::vector<int32_t> all(static_cast<std::size_t>(base.Vertices.Count()));
    for (std::size_t v = 0; v < all.size(); ++v)
        all[v] = static_cast<int32_t>(v);
    std::vector<Vec3> expected, expectedNormals;
    const auto lastRow = static_cast<int32_t>(app.Frames.size()) - 1;
    // Without frames lastRow is -1, and the maximum still lets frame 0 be checked once.
    for (int32_t f = 0; f <= std::max(lastRow, 0); ++f) {
        DrawnFrameVertices(app, f, all, scale, expected);
        // The unit scale goes into the positions only; normals keep their length whatever the
        // scale.
        ExpectedNormals(app, f, expectedNormals);
        // With FirstFrame 1 at 24 fps, frame 0 is looked up at 1/24 s, not at 0.
        const float t = static_cast<float>(f + app.FirstFrame) / fps;
        const std::vector<double> w = WeightsAt(r.model, t, r.targets.size());
        ExpectMorphed("position", f, r.positions, r.targets, w, baseOf, expected);
        ExpectMorphed("normal", f, r.normals, r.normalTargets, w, baseOf, expectedNormals);
    }
}

// Names in target order, from the mesh's extras, where viewers look for them by convention because
// glTF itself has no field for them.
inline std::vector<std::string> TargetNames(const tinygltf::Model& model)
{
    std::vector<std::string> names;
    const tinygltf::Value& list = model.meshes.at(0).extras.Get("targetNames");
    for (int i = 0; i < static_cast<int>(list.ArrayLen()); ++i)
        names.push_back(list.Get(i).Get<std::string>());
    return names;
}

// Gives each test its own application and folder. The host is declared before the application
// because the application is built with a reference to it.
class GltfExportTest : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    fs::path dir = tarvo_test::TestTempDir();

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        tarvo_test::WriteFileBytes(PathOf(name), text);
        return PathOf(name);
    }
    // The generated walk with frames 0..frames-1, welded.
    void LoadSample(const std::string& args, int frames)
    {
        const std::string base =
            MakeSample(dir.string(), args + " --frames " + std::to_string(frames));
        app.LoadBaseMesh(base);
        app.Weld(0.0001f);
        std::vector<std::string> files;
        for (int f = 0; f < frames; ++f)
            files.push_back(PathOf(tarvo_test::SampleFrameName(f)));
        app.ConvertObjFrames(files);
        // Drops what loading reported, so a test sees only the messages of its own steps.
        host.Clear();
    }
    // Leaves just the given frames on as keys. All are turned off first, so the result does not
    // depend on which were on before; the arguments are positions in app.Frames.
    void KeysOnly(const std::vector<int>& keys)
    {
        for (std::size_t i = 0; i < app.Frames.size(); ++i)
            app.TurnFrameOff(static_cast<int32_t>(i));
        for (const int k : keys)
            app.TurnFrameOn(k);
    }
    // Exports, validates and checks every frame; returns what was read back.
    ReadBack ExportAndCheck(const std::string& name, const TModernExportOptions& options = {})
    {
        const std::string path = PathOf(name);
        const bool binary = fs::path(name).extension() == ".glb";
        // The main file must come first in the returned list, and everything listed, such as a
        // .bin beside a .gltf, must exist on disk.
        const std::vector<std::string> files = ExportGltf(app, path, binary, options);
        EXPECT_EQ(files.at(0), path);
        for (const std::string& file : files)
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ExpectValidGltf(path);
        ReadBack r = ReadGltf(path);
        // The comparison needs the frame rate and scale of the export itself, otherwise times and
        // positions would not match.
        ExpectPlaysAsThePreview(app, r, options.Fps, options.UnitScale);
        return r;
    }
};

// Two triangles that share the points 1 and 4 across a change of material. Point 1 has texture
// vertex 1 in one face and 5 in the other, so it cannot stay a single glTF vertex; point 4 keeps
// the same one. Point 5 belongs to no face and so must not reach the file.
inline constexpr const char* kSeamObj = R"(mtllib seam.mtl
v 0 0 0
v 1 0 0
v 0 1 0
v 1 1 0
v 5 5 5
vt 0 0
vt 1 0
vt 0 1
vt 1 1
vt 0.5 0.25
usemtl skin
f 1/1 2/2 4/4
usemtl hair
f 1/5 4/4 3/3
)";

// A frame file with only the v lines of kSeamObj, each moved by its entry; points without an entry
// stay put. {{}, {0, 0, 0.5f}} moves the second point to (1, 0, 0.5) and no other.
inline std::string SeamFrame(const std::vector<Vec3>& moves)
{
    // Must stay equal to the vertices in kSeamObj, or points meant to rest would move.
    const float corners[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
    std::string text;
    for (int i = 0; i < 5; ++i) {
        const Vec3 m =
            i < static_cast<int>(moves.size()) ? moves[static_cast<std::size_t>(i)] : Vec3{};
        text += "v " + std::to_string(corners[i][0] + m.x) + " " +
                std::to_string(corners[i][1] + m.y) + " " + std::to_string(corners[i][2] + m.z) +
                "\n";
    }
    return text;
}

class GltfSeamTest : public GltfExportTest {
  protected:
    void LoadSeam(const std::string& mtl, const std::string& obj = kSeamObj)
    {
        // Written before the mesh is loaded, because the .obj names this library in its mtllib
        // line.
        Write("seam.mtl", mtl);
        app.LoadBaseMesh(Write("seam_0.obj", obj));
        app.ConvertObjFrames({
            Write("seam_1.obj", SeamFrame({{}, {0, 0, 0.5f}})), // one vertex: sparse
            Write("seam_2.obj", SeamFrame({})),                 // nothing moves
            Write("seam_3.obj", SeamFrame({{1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 0, 3}})),
            Write("seam_4.obj", SeamFrame({{0, 0, 0.25f}})),
        });
        app.TurnFrameOff(0);
        app.TurnFrameOff(4);
        host.Clear();
    }
};

// An encoded picture of 2 by 2 pixels: red, green, blue and white. Another value for red gives a
// picture with different bytes; any format but "png" gives a BMP.
inline std::string Picture(const char* format, unsigned char red = 255)
{
    const unsigned char pixels[12] = {red, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string bytes;
    // Appends because stb may deliver the file in several pieces. The lambda captures nothing, so
    // it can serve as a C callback, and the string travels through context.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (std::string(format) == "png")
        stbi_write_png_to_func(append, &bytes, 2, 2, 3, pixels, 6);
    else
        stbi_write_bmp_to_func(append, &bytes, 2, 2, 3, pixels);
    return bytes;
}

// Decodes to RGB whatever the stored channel count, so pictures in different formats can be
// compared; a 2 by 2 picture gives 12 bytes, and bytes that cannot be decoded give an empty
// vector.
inline std::vector<unsigned char> Pixels(const std::vector<unsigned char>& bytes)
{
    int w = 0, h = 0, n = 0;
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
    if (!data) return {};
    std::vector<unsigned char> out(data, data + w * h * 3);
    stbi_image_free(data);
    return out;
}

} // namespace tarvo_gltf_test
