// tarvo-batch info, run as a user runs it: the JSON it prints, its usage errors and failures.
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using tarvo_test::ReadFileBytes;
using tarvo_test::ShellQuote;
using tarvo_test::TestTempDir;
using tarvo_test::WriteFileBytes;

// Runs the tarvo-batch program through the shell and checks what its info command prints and how
// it exits. RunBatch collects the exit status and both output streams into a BatchRun; Field and
// MaterialLine then cut raw text out of the printed JSON, and Numbers turns an array's text into
// floats. Scan derives the expected counts and bounds from the same OBJ text on its own. The text
// helpers depend on the printed layout: top-level fields indented by two spaces, and each material
// on one line.
struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tarvo-batch with the given (already quoted) arguments, in directory cwd when given;
// its output goes through files in dir.
BatchRun RunBatch(const std::string& dir, const std::string& args, const std::string& cwd = "")
{
    // The names are fixed, so a later run in the same dir overwrites these files; runs sharing a
    // dir must follow one another. The shell opens them after the cd, so a relative dir would be
    // resolved against cwd.
    const std::string out = dir + "/batch.out";
    const std::string err = dir + "/batch.err";
    std::string command = cwd.empty() ? "" : "cd " + ShellQuote(cwd) + " && ";
    // args goes in unquoted so that the shell splits it: "info a.obj b.obj" becomes three
    // arguments and "" none.
    command +=
        ShellQuote(TARVO_BATCH) + " " + args + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    BatchRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux, exit code 2 arrives as 512.
    // A shell that did not exit normally gives -1, which matches no status the tests expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFileBytes(out);
    run.err = ReadFileBytes(err);
    return run;
}

// The raw text of a top-level field ("key": value,) of the info output.
std::string Field(const std::string& json, const std::string& key)
{
    // The newline and exactly two spaces keep a deeper field of the same name from matching.
    const std::string start = "\n  \"" + key + "\": ";
    const auto pos = json.find(start);
    if (pos == std::string::npos) return "<missing " + key + ">";
    const auto begin = pos + start.size();
    auto end = json.find('\n', begin);
    // The comma separates fields and is not part of the value. Strings keep their quotes, so
    // callers compare with "\"walk.mtl\"", not the bare name.
    if (json[end - 1] == ',') --end;
    return json.substr(begin, end - begin);
}

// The line of the material of that name.
std::string MaterialLine(const std::string& json, const std::string& name)
{
    // The closing quote makes the match exact: "skin" does not find "skin2". The name must be
    // given as it is escaped in the JSON.
    const auto pos = json.find("{\"name\": \"" + name + "\"");
    if (pos == std::string::npos) return "<missing " + name + ">";
    return json.substr(pos, json.find('\n', pos) - pos);
}

// Brackets, commas and spaces are skipped by jumping to the next digit or minus sign: "[0.5, -2]"
// gives 0.5 and -2. The text "<missing bounds_min>" has neither, so an absent field gives an empty
// vector.
std::vector<float> Numbers(const std::string& array)
{
    std::vector<float> values;
    std::size_t i = 0;
    while ((i = array.find_first_of("-0123456789", i)) != std::string::npos) {
        float value = 0;
        const auto result = std::from_chars(array.data() + i, array.data() + array.size(), value);
        values.push_back(value);
        i = static_cast<std::size_t>(result.ptr - array.data());
    }
    return values;
}

// Counts and bounds of an OBJ file, read here without the program's reader.
struct Expected {
    int vertices = 0, textureVertices = 0, triangles = 0;
    float min[3], max[3];
};

Expected Scan(const std::string& text)
{
    Expected e;
    // Starting from the opposite infinities lets the first vertex set both bounds. Text without
    // vertices keeps min above max.
    for (int k = 0; k < 3; ++k) {
        e.min[k] = std::numeric_limits<float>::infinity();
        e.max[k] = -std::numeric_limits<float>::infinity();
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        // The whole first word is compared, so "vt" is not counted as "v". A blank line leaves key
        // empty and matches nothing.
        words >> key;
        if (key == "v") {
            ++e.vertices;
            for (int k = 0; k < 3; ++k) {
                std::string w;
                words >> w;
                float value = 0;
                std::from_chars(w.data(), w.data() + w.size(), value);
                e.min[k] = std::min(e.min[k], value);
                e.max[k] = std::max(e.max[k], value);
            }
        } else if (key == "vt") {
            ++e.textureVertices;
        } else if (key == "f") {
            // A polygon of n corners counts as n - 2 triangles, so a quad adds 2. A corner such as
            // "1/1" is one word and counts once.
            int corners = 0;
            for (std::string w; words >> w;)
                ++corners;
            e.triangles += corners - 2;
        }
    }
    return e;
}

class BatchInfo : public ::testing::Test {
  protected:
    std::string dir = TestTempDir().string();
};

TEST_F(BatchInfo, DescribesAGeneratedSample)
{
    const std::string base = MakeSample(dir, "--vertices 900 --frames 1");
    const BatchRun run = RunBatch(dir, "info " + ShellQuote(base));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const Expected e = Scan(ReadFileBytes(base));
    const std::string& json = run.out;
    EXPECT_EQ(Field(json, "file"), "\"" + base + "\"");
    EXPECT_EQ(Field(json, "objects"), "1");
    EXPECT_EQ(Field(json, "vertices"), std::to_string(e.vertices));
    EXPECT_EQ(Field(json, "texture_vertices"), std::to_string(e.textureVertices));
    EXPECT_EQ(Field(json, "faces"), std::to_string(e.triangles));
    EXPECT_EQ(Field(json, "material_library"), "\"walk.mtl\"");
    EXPECT_EQ(Field(json, "material_library_read"), "true");

    // The face order decides the material indices: first use in the file.
    EXPECT_EQ(MaterialLine(json, "pants").rfind("{\"name\": \"pants\", \"index\": 0,", 0), 0u)
        << MaterialLine(json, "pants");
    // The whole line is compared, including the comma before the next material. Four backslashes
    // here are two in the JSON, which stand for one in the texture path.
    EXPECT_EQ(MaterialLine(json, "skin"),
              "{\"name\": \"skin\", \"index\": 3, \"ambient\": [0.2, 0.15, 0.12], "
              "\"diffuse\": [0.85, 0.64, 0.52], \"specular\": [0.1, 0.1, 0.1], "
              "\"shininess\": 12, \"texture_map\": \"C:\\\\Figure Textures\\\\skin tone.bmp\", "
              "\"bump_map\": \"skin.bum\"},");
    EXPECT_NE(MaterialLine(json, "shoes").find("\"texture_map\": \"\""), std::string::npos);

    // Bounds read back exactly: shortest round-trip printing of the float32 values.
    const auto min = Numbers(Field(json, "bounds_min"));
    const auto max = Numbers(Field(json, "bounds_max"));
    const auto center = Numbers(Field(json, "center"));
    // The sizes are asserted first because the loop below indexes all three vectors.
    ASSERT_EQ(min.size(), 3u);
    ASSERT_EQ(max.size(), 3u);
    ASSERT_EQ(center.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(min[k], e.min[k]) << k;
        EXPECT_EQ(max[k], e.max[k]) << k;
        // The center is only required to lie within the bounds; its exact value is not checked.
        EXPECT_GE(center[k], e.min[k]);
        EXPECT_LE(center[k], e.max[k]);
    }
}

TEST_F(BatchInfo, CrLfSampleGivesTheSameDescription)
{
    // Both samples use the file name walk_0.obj, so each gets its own directory. Running info
    // there with the bare name keeps the "file" field equal, which the comparison of the whole
    // output needs.
    const std::string lf = MakeSample(dir + "/lf", "--vertices 700 --frames 1");
    const std::string crlf = MakeSample(dir + "/crlf", "--vertices 700 --frames 1 --crlf");
    const BatchRun a = RunBatch(dir, "info walk_0.obj", dir + "/lf");
    const BatchRun b = RunBatch(dir, "info walk_0.obj", dir + "/crlf");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    // BatchRun from the file's own directory the library path is just its name, and still found.
    EXPECT_EQ(Field(b.out, "material_library_read"), "true");
    EXPECT_EQ(b.out.find('\r'), std::string::npos);
}

TEST_F(BatchInfo, UsageErrorsExitWithTwo)
{
    // None of these OBJ files is created, so status 2 instead of 1 shows that the arguments are
    // judged before a missing file is reported.
    for (const char* args : {"", "info", "info a.obj b.obj", "frobnicate x.obj", "info --bogus"}) {
        const BatchRun run = RunBatch(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_NE(run.err.find("Usage: tarvo-batch"), std::string::npos) << args << ": " << run.err;
    }
}

TEST_F(BatchInfo, FailuresExitWithOneAndSayWhere)
{
    struct Case {
        const char* file;
        const char* content; // null: the file does not exist
        const char* message;
    };
    const Case cases[] = {
        {"missing.obj", nullptr, ": No such file or directory"},
        {"empty.obj", "# nothing here\nf 1 2 3\n", "This OBJ file has no vertices!"},
        {"past-end.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",
         "The base mesh contains a face with an invalid vertex 9 (line 4 of "},
        {"zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 0 1 2\n",
         "The base mesh contains a face with an invalid vertex 0 (line 5 of "},
        // As the import names it: the first such face in the file, whatever its material.
        {"materials.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 9\nusemtl a\nf 1 2 8\n",
         "The base mesh contains a face with an invalid vertex 9 (line 7 of "},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        if (c.content) WriteFileBytes(path, c.content);
        const BatchRun run = RunBatch(dir, "info " + ShellQuote(path));
        EXPECT_EQ(run.status, 1) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
        // A failed run must not have begun a JSON object on standard output.
        EXPECT_EQ(run.out.find('{'), std::string::npos) << c.file;
    }
}

TEST_F(BatchInfo, NamesAreEscapedForJson)
{
    // Material names are single words, so they can hold quotes, backslashes, control
    // characters and bytes of any encoding; none of it may break the JSON.
    WriteFileBytes(dir + "/names.obj", "mtllib missing.mtl\n"
                                       "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                       "usemtl sk\"in\\1\n"
                                       "f 1 2 3\n"
                                       "usemtl tab\x01x\n"
                                       "f 1 2 3\n"
                                       "usemtl caf\xc3\xa9\n"
                                       "f 1 2 3\n"
                                       "usemtl caf\xe9\n"
                                       "f 1 2 3\n");
    const BatchRun run = RunBatch(dir, "info " + ShellQuote(dir + "/names.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    // missing.mtl is never written, yet the run succeeds: an unreadable library is reported in
    // this field, not as a failure.
    EXPECT_EQ(Field(run.out, "material_library_read"), "false");
    EXPECT_EQ(Field(run.out, "faces"), "4");
    for (const char* name : {"sk\\\"in\\\\1", "tab\\u0001x", "caf\xc3\xa9", "caf\\u00e9"})
        EXPECT_NE(run.out.find("{\"name\": \"" + std::string(name) + "\""), std::string::npos)
            << name << "\n"
            << run.out;
}

} // namespace
