/*
 * Pins down the vertex file's bytes and what loading and saving do when something is wrong. Each
 * test works in its own TempDir: SaveVertices or a hand-made byte string produces a file,
 * LoadVertices reads it back, and the test compares bytes, counts, bounds or error text. The
 * layout is a four-byte count, low byte first, then twelve bytes per vertex. Counting the
 * directory's entries shows whether a temporary file was left behind.
 */
#include "support/TempDir.h"

#include "base/VorError.h"
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    // Unsigned, so that a byte of 0x80 prints as 80 and isn't sign-extended to FFFFFF80. Two
    // digits, a space and the terminator just fill the buffer.
    for (const unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        out += buffer;
    }
    return out;
}

// The message of the failed load, or an empty string when it succeeded. Other exception types pass
// through and fail the test.
std::string ErrorOf(TVorMeshObject& object, const std::string& path)
{
    try {
        object.LoadVertices(path);
    } catch (const TVorError& e) {
        return e.what();
    }
    return "";
}

TEST(VertexFile, LayoutByteForByte)
{
    TempDir dir;
    TVorMeshObject object;
    object.Vertices.SetCount(2);
    *object.Vertices.At(0) = Vec3{1, 2, 3};
    *object.Vertices.At(1) = Vec3{-1, 0.5f, 0};
    const std::string path = dir.File("walk_1.dat");
    object.SaveVertices(path);
    // 1.0f is 0x3F800000 and stands as 00 00 80 3F; -1 differs in the sign bit alone, hence BF.
    EXPECT_EQ(Hex(tarvo_test::ReadFileBytes(path)),
              "02 00 00 00 00 00 80 3F 00 00 00 40 00 00 40 40 "
              "00 00 80 BF 00 00 00 3F 00 00 00 00 ");

    TVorMeshObject loaded;
    // The target starts with other contents, to show what a load replaces (the vertices) and what
    // it keeps (faces and normals).
    loaded.Vertices.SetCount(7);
    loaded.Faces.SetCount(3);
    loaded.Normals = std::make_unique<TVorVertices>();
    loaded.LoadVertices(path);
    ASSERT_EQ(loaded.Vertices.Count(), 2);
    EXPECT_EQ(loaded.Vertices.At(1)->y, 0.5f);
    // The file holds no bounds, so the load has to compute them: the smaller of 1 and -1 on x, the
    // larger of 3 and 0 on z.
    EXPECT_EQ(loaded.BoundsMin.x, -1.0f);
    EXPECT_EQ(loaded.BoundsMax.z, 3.0f);
    EXPECT_EQ(loaded.Faces.Count(), 3); // untouched
    EXPECT_TRUE(loaded.Normals);
    // Only the temporary-free result stays in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(VertexFile, EmptyObject)
{
    TempDir dir;
    TVorMeshObject object;
    const std::string path = dir.File("empty.dat");
    object.SaveVertices(path);
    EXPECT_EQ(Hex(tarvo_test::ReadFileBytes(path)), "00 00 00 00 ");
    TVorMeshObject loaded;
    loaded.Vertices.SetCount(4);
    // Not zero, so that the check below fails if a load of no vertices leaves the old centre.
    loaded.Center = Vec3{1, 1, 1};
    loaded.LoadVertices(path);
    EXPECT_EQ(loaded.Vertices.Count(), 0);
    EXPECT_EQ(loaded.Center.x, 0.0f);
}

TEST(VertexFile, EveryTruncationIsRefusedAndChangesNothing)
{
    TempDir dir;
    TVorMeshObject object;
    object.Vertices.SetCount(3);
    *object.Vertices.At(2) = Vec3{7, 8, 9};
    const std::string full = dir.File("full.dat");
    object.SaveVertices(full);
    const std::string bytes = tarvo_test::ReadFileBytes(full);
    // 4 bytes of count and 3 * 12 bytes of coordinates.
    ASSERT_EQ(bytes.size(), 40u);
    // Lengths 0 to 3 cut the count itself, 4 to 39 leave fewer records than the count of 3
    // promises.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string path = dir.Write("cut.dat", bytes.substr(0, n));
        TVorMeshObject target;
        target.Vertices.SetCount(1);
        const std::string error = ErrorOf(target, path);
        // Also fails when the load succeeds, since the path isn't found in an empty string.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(target.Vertices.Count(), 1);
    }
    // Bytes past the last record are not part of the data and do no harm.
    TVorMeshObject longer;
    longer.LoadVertices(dir.Write("longer.dat", bytes + "xyz"));
    EXPECT_EQ(longer.Vertices.At(2)->z, 9.0f);
}

TEST(VertexFile, ImpossibleCountsAreRefused)
{
    TempDir dir;
    // The explicit length 4 keeps the zero bytes, at which a plain literal would end. The last two
    // counts are positive, but twelve bytes hold one vertex, so they must be refused by comparing
    // them with the file's size.
    const struct {
        std::string bytes;
        const char* words;
    } cases[] = {
        {std::string("\xFF\xFF\xFF\xFF", 4), "negative"},
        {std::string("\x00\x00\x00\x80", 4), "negative"},
        {std::string("\xFF\xFF\xFF\x7F", 4) + std::string(12, '\0'), "damaged"},
        {std::string("\x03\x00\x00\x00", 4) + std::string(12, '\0'), "damaged"},
    };
    for (const auto& c : cases) {
        TVorMeshObject object;
        const std::string error = ErrorOf(object, dir.Write("bad.dat", c.bytes));
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(object.Vertices.Count(), 0);
    }
}

TEST(VertexFile, OpenFailures)
{
    TempDir dir;
    TVorMeshObject object;
    // The file and the system's reason around the reader's own words.
    EXPECT_EQ(ErrorOf(object, dir.File("missing.dat")),
              dir.File("missing.dat") +
                  ": Cannot open file in LoadVertices() (No such file or directory)");
    EXPECT_EQ(ErrorOf(object, dir.Path().string()),
              dir.Path().string() + ": Cannot open file in LoadVertices() (Is a directory)");
    try {
        object.SaveVertices(dir.File("no/such/dir/walk.dat"));
        ADD_FAILURE() << "saved into a missing directory";
    } catch (const TVorError& e) {
        EXPECT_EQ(e.what(), dir.File("no/such/dir/walk.dat") +
                                ": Cannot open file in SaveVertices() (No such file or directory)");
    }
}

TEST(VertexFile, FailedReplaceKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    // A directory stands where the file should go: the rename fails after the write.
    const std::string target = dir.File("walk_2.dat");
    std::filesystem::create_directories(target + "/inside");
    TVorMeshObject object;
    object.Vertices.SetCount(5);
    EXPECT_THROW(object.SaveVertices(target), TVorError);
    // The one entry is the directory walk_2.dat; a leftover temporary would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // Saving over an existing file replaces it whole.
    const std::string path = dir.Write("walk_3.dat", std::string(100, 'x'));
    // The old 100 bytes are more than the new 64, so writing over them without cutting the file
    // would leave 36 behind.
    object.SaveVertices(path);
    EXPECT_EQ(tarvo_test::ReadFileBytes(path).size(), 4u + 5u * 12u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// A data file written early and put in place later: nothing under the target's name until
// Commit, the same bytes as SaveVertices after it, and nothing at all when never committed.
TEST(VertexFile, StagedFileAppearsOnlyWhenCommitted)
{
    TempDir dir;
    TVorMeshObject object;
    object.Vertices.SetCount(3);
    *object.Vertices.At(1) = Vec3{1.5f, -2.0f, 3.25f};
    const std::string saved = dir.File("saved.dat");
    object.SaveVertices(saved);

    // An old file stands under the target's name, so that staging can be seen to leave it alone.
    const std::string target = dir.Write("walk_4.dat", "an earlier take");
    {
        TStagedVertexFile staged(object, target);
        EXPECT_EQ(tarvo_test::ReadFileBytes(target), "an earlier take");
        staged.Commit();
        EXPECT_EQ(tarvo_test::ReadFileBytes(target), tarvo_test::ReadFileBytes(saved));
    }
    EXPECT_EQ(tarvo_test::ReadFileBytes(target),
              tarvo_test::ReadFileBytes(saved)); // committed: kept by the destructor

    const std::string abandoned = dir.File("walk_5.dat");
    {
        TStagedVertexFile staged(object, abandoned);
        // saved.dat, walk_4.dat and the temporary; after the destructor the first two remain.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}),
                  3); // its temporary file only
    }
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

} // namespace
