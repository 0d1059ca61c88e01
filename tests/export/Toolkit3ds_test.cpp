// The data file's mesh objects are written in whole arrays: the bytes must equal what lib3ds
// writes value by value for the same database, and lib3ds must read the file back.
#include "export/max/Toolkit3ds.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <cstring>
#include <string>

namespace {

// Meshes of every shape the export makes: points only, hidden points and full faces, empty,
// and the 65535-element limits.
void Fill(T3dsDatabase& db)
{
    db.PutKeyFrameSettings(7);
    const int32_t shapes[][3] = {{3, 0, 0}, {65535, 65535, 1}, {0, 0, 0}, {2, 3, 0}, {65535, 0, 1}};
    int n = 0;
    for (const auto& shape : shapes) {
        T3dsMeshObject m("Data" + std::to_string(++n), shape[0], shape[1]);
        m.SetHidden(shape[2] != 0);
        float* v = m.Vertices();
        for (int32_t i = 0; i < 3 * shape[0]; ++i)
            v[i] = float(i % 1000) * 0.25f - float(n);
        // Indices stay within the mesh: lib3ds computes face normals on reading.
        for (int32_t f = 0; f < shape[1]; ++f)
            m.SetFace(f, uint16_t(f % shape[0]), uint16_t(f * 7 % shape[0]),
                      uint16_t((65534 - f) % shape[0]), uint16_t(f % 8));
        if (shape[0] > 0) m.FillMatrix();
        db.PutMesh(m);
        m.Release();
    }
    // Vertices the record borrows (a morph target's): written from the caller's memory and
    // never freed by the database.
    static const float borrowed[] = {1.5f, -2.0f, 3.25f, 4.0f, 5.0f, -6.5f};
    T3dsMeshObject m("Data6", 0, 0);
    m.BorrowVertices(borrowed, 2);
    m.FillMatrix();
    db.PutMesh(m);
    m.Release();
}

TEST(Toolkit3ds, BulkMeshesEqualLib3dsBytesAndReadBack)
{
    const auto dir = tarvo_test::TestTempDir();
    const std::string plain = (dir / "plain.3ds").string();
    const std::string bulk = (dir / "bulk.3ds").string();
    {
        T3dsDatabase db;
        Fill(db);
        db.WriteMeshesInBulk = false;
        db.Save(plain);
    }
    {
        T3dsDatabase db;
        Fill(db);
        db.Save(bulk);
    }
    const std::string expected = tarvo_test::ReadFileBytes(plain);
    const std::string actual = tarvo_test::ReadFileBytes(bulk);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);

    Lib3dsFile* file = lib3ds_file_load(bulk.c_str());
    ASSERT_NE(file, nullptr);
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "Data2");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->points, 65535u);
    EXPECT_EQ(mesh->faces, 65535u);
    EXPECT_EQ(mesh->faceL[3].points[2], 65531);
    EXPECT_EQ(mesh->pointL[5].pos[2], 17 * 0.25f - 2.0f); // value 3 * 5 + 2 of mesh 2
    Lib3dsMesh* borrowing = lib3ds_file_mesh_by_name(file, "Data6");
    ASSERT_NE(borrowing, nullptr);
    ASSERT_EQ(borrowing->points, 2u);
    EXPECT_EQ(borrowing->pointL[1].pos[2], -6.5f);
    EXPECT_EQ(file->frames, 7);
    lib3ds_file_free(file);
}

} // namespace
