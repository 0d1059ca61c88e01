/*
 * Replay splits the script into lines and picks the action for each by its first word or its
 * opening text, changing one Scene as it goes. ImportFile fills that scene from the .3ds file, and
 * the later lines look objects up by name through Find, so an object has to be imported or created
 * before a line uses it. Lines of no known form are skipped. A line that names a missing object or
 * a face out of range throws, so a broken script ends the replay instead of giving a half-built
 * scene.
 */
#pragma once
// Plays the package's part for the tests: reads an exported script line by line together with
// the .3ds data file it imports (through lib3ds), and rebuilds the scene objects the way the
// script's lines do it: attach the vertex data objects in order, rebuild each face as
// low part + 1 + 65535 x high part, delete the face data objects, move the texture
// coordinates over, set the material IDs and collect the morph targets.
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace replay {

struct SceneObject {
    // In a face data object these are not positions: vertex n holds the high parts of the three
    // indices of face n.
    std::vector<std::array<float, 3>> Vertices;
    std::vector<std::array<int64_t, 3>> Faces; // 1-based, as the package reports them
    bool HiddenInFile = false;
};

struct DataObjectInfo {
    std::string Name;
    uint32_t Vertices = 0;
    uint32_t Faces = 0;
    bool Hidden = false;
};

struct Scene {
    std::map<std::string, SceneObject> Objects;
    // Filled once by the import and left alone afterwards, so it still describes the file when
    // Objects has lost what was attached or deleted.
    std::vector<DataObjectInfo> DataObjects; // as the .3ds file holds them, in file order
    // These stay at -1 when the script has no import line.
    int FileFrames = -1, FileSegmentFrom = -1, FileSegmentTo = -1, FileCurrentFrame = -1;
    std::vector<std::string> NodeNames;
    // BaseMesh's texture vertices and faces after the texture transfer.
    std::vector<std::array<float, 3>> TexVertices;
    std::vector<std::array<int64_t, 3>> TexFaces;
    bool HasTexTransfer = false;
    std::map<int64_t, int64_t> MaterialIds;                // 1-based face -> ID
    std::vector<std::pair<int, std::string>> MorphTargets; // time, object
    std::vector<std::string> HideLines;
    bool MorphObjectCreated = false;
    std::string FinalName;
};

// The last line needs its CR LF too, or this throws. Empty text gives no lines, and a line feed
// without a carriage return stays inside its line.
inline std::vector<std::string> SplitLinesCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) throw std::runtime_error("script line without CR LF");
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.rfind(prefix, 0) == 0;
}

inline void ImportFile(Scene& scene, const std::string& path)
{
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    if (!file) throw std::runtime_error("lib3ds cannot read " + path);
    scene.FileFrames = file->frames;
    scene.FileSegmentFrom = file->segment_from;
    scene.FileSegmentTo = file->segment_to;
    scene.FileCurrentFrame = file->current_frame;
    for (Lib3dsNode* n = file->nodes; n; n = n->next)
        scene.NodeNames.push_back(n->name);
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) {
        SceneObject object;
        for (uint32_t i = 0; i < m->points; ++i)
            object.Vertices.push_back(
                {m->pointL[i].pos[0], m->pointL[i].pos[1], m->pointL[i].pos[2]});
        // The file counts vertices from 0 and the package from 1, hence the + 1. Widening to 64
        // bits leaves room for the high part that ReconstructFaces adds later.
        for (uint32_t i = 0; i < m->faces; ++i)
            object.Faces.push_back({int64_t(m->faceL[i].points[0]) + 1,
                                    int64_t(m->faceL[i].points[1]) + 1,
                                    int64_t(m->faceL[i].points[2]) + 1});
        object.HiddenInFile = (m->object_flags & LIB3DS_OBJECT_HIDDEN) != 0;
        // Has to come before the object is moved into the map at the end of the loop.
        scene.DataObjects.push_back({m->name, m->points, m->faces, object.HiddenInFile});
        if (scene.Objects.count(m->name))
            throw std::runtime_error("duplicate object " + std::string(m->name));
        scene.Objects[m->name] = std::move(object);
    }
    lib3ds_file_free(file);
}

// Takes the name with or without its dollar sign. The reference stays valid while other objects
// are added or erased, because std::map does not move its elements.
inline SceneObject& Find(Scene& scene, const std::string& dollarName)
{
    std::string name = dollarName[0] == '$' ? dollarName.substr(1) : dollarName;
    auto it = scene.Objects.find(name);
    if (it == scene.Objects.end()) throw std::runtime_error("no object " + name);
    return it->second;
}

// directory: where the script lies (the import line names the data file without directory).
inline Scene Replay(const std::string& scriptText, const std::string& directory)
{
    Scene scene;
    const std::vector<std::string> lines = SplitLinesCrLf(scriptText);
    bool inIdBlock = false;
    int64_t i = 1;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        std::istringstream words(line);
        std::string w0, w1, w2;
        words >> w0;
        if (StartsWith(line, "importfile \"")) {
            std::string name = line.substr(12, line.find('"', 12) - 12);
            ImportFile(scene, directory + "/" + name);
        } else if (line.find(" = mesh name:\"") != std::string::npos) {
            // Stored under the variable to the left of the equals sign, since later lines refer to
            // that and not to the quoted name.
            scene.Objects[w0] = SceneObject{};
        } else if (w0 == "SetNumVerts") {
            int64_t n;
            words >> w1 >> n;
            Find(scene, w1).Vertices.resize(n);
        } else if (w0 == "attach") {
            words >> w1 >> w2;
            SceneObject data = Find(scene, w2);
            SceneObject& target = Find(scene, w1);
            // Taken before the vertices are appended. With 65535 vertices already there, face 1 2
            // 3 of the attached object becomes 65536 65537 65538; taken afterwards, the offset
            // would include the new vertices as well.
            const int64_t offset = static_cast<int64_t>(target.Vertices.size());
            target.Vertices.insert(target.Vertices.end(), data.Vertices.begin(),
                                   data.Vertices.end());
            for (auto f : data.Faces)
                target.Faces.push_back({f[0] + offset, f[1] + offset, f[2] + offset});
            scene.Objects.erase(w2.substr(1));
        } else if (w0 == "SetNumFaces") {
            int64_t n;
            words >> w1 >> n;
            // The faces must be sized before they are rebuilt: ReconstructFaces only fills
            // existing places and throws beyond them.
            Find(scene, w1).Faces.resize(n);
        } else if (w0 == "ReconstructFaces") {
            int64_t start, finish;
            words >> w1 >> w2 >> start >> finish;
            SceneObject& target = Find(scene, w1);
            const SceneObject& data = Find(scene, w2);
            for (int64_t f = start; f <= finish; ++f) {
                // Each data object numbers its faces from 1 again, so face start of the target is
                // face 1 of the data.
                const int64_t j = f - start + 1;
                const auto& face = data.Faces.at(j - 1);
                const auto& vert = data.Vertices.at(j - 1);
                // The low part already carries its + 1 from ImportFile. Low part 4 and high part 1
                // give 5 + 65535 = 65540, which is vertex 65539 counted from 0.
                for (int c = 0; c < 3; ++c)
                    target.Faces.at(f - 1)[c] = face[c] + 65535 * static_cast<int64_t>(vert[c]);
            }
        } else if (w0 == "delete") {
            words >> w1;
            // Called only for its exception, because erase alone would silently accept a name that
            // does not exist.
            Find(scene, w1);
            scene.Objects.erase(w1.substr(1));
        } else if (line == "setnumTVerts BaseMesh $UVData.numverts") {
            // The loop lines that follow copy UVData's vertices and faces onto BaseMesh.
            const SceneObject& uv = Find(scene, "$UVData");
            // Copied at once, so UVData may be deleted by a later line.
            scene.TexVertices = uv.Vertices;
            scene.TexFaces = uv.Faces;
            scene.HasTexTransfer = true;
        } else if (StartsWith(line, "hide #(")) {
            scene.HideLines.push_back(line);
        } else if (line == "-- Building Mesh MaterialIDs --") {
            // Lines starting with "for" or "l" are read as material IDs only inside this block;
            // the loops that copy the texture data look similar.
            inIdBlock = true;
        } else if (inIdBlock && line == "i = 1") {
            i = 1;
        } else if (inIdBlock && w0 == "for") { // for j = a to b do / (l n)
            std::string j, eq, to, doWord;
            int64_t a, b, n;
            words >> j >> eq >> a >> to >> b >> doWord;
            // The loop's body is the next line. Advancing k here keeps the main loop from visiting
            // it again.
            const std::string& body = lines.at(++k);
            if (!StartsWith(body, "(l ") || body.back() != ')')
                throw std::runtime_error("bad loop " + body);
            // The number starts after "(l " and stoll stops at the closing bracket, so "(l 4)"
            // gives 4.
            n = std::stoll(body.substr(3));
            // Both ends belong to the range: 3 to 7 sets five faces.
            for (int64_t f = a; f <= b; ++f)
                scene.MaterialIds[f] = n;
        } else if (inIdBlock && w0 == "l") {
            int64_t n;
            words >> n;
            scene.MaterialIds[i++] = n;
        } else if (line == "at time 0f animate on createMorphObject BaseMesh") {
            inIdBlock = false;
            scene.MorphObjectCreated = true;
        } else if (StartsWith(line, "at time (")) {
            // Nine characters are skipped, the length of "at time (", and stoi stops at the first
            // character that is not a digit.
            int time = std::stoi(line.substr(9));
            std::string name = line.substr(line.find(" $") + 2);
            name = name.substr(0, name.find(' '));
            scene.MorphTargets.push_back({time, name});
        } else if (StartsWith(line, "BaseMesh.name = \"")) {
            inIdBlock = false;
            // The opening text is 17 characters long; taking 18 off the length also drops the
            // closing quote.
            scene.FinalName = line.substr(17, line.size() - 18);
        }
    }
    return scene;
}

} // namespace replay
