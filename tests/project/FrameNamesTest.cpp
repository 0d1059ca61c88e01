// The names a sequence's files give: the stem of an export named after the base mesh, and
// the frame names of the frame list and of the exports.
#include "project/FrameNames.h"
#include "project/FrameFiles.h"

#include <gtest/gtest.h>

namespace {

struct NameRow {
    const char* file;
    const char* stem;       // of the default output
    const char* listName;   // the frame list's name, from the file's number text
    const char* exportName; // the exports' name, from the counted frame number
};

// How posing programs and today's 3D suites name a sequence's files.
const NameRow kRows[] = {
    {"walk_0.obj", "walk", "Figure_0", "Figure_0"},
    {"walk1.obj", "walk", "Figure_1", "Figure_1"},
    {"walk.0001.obj", "walk", "Figure_0001", "Figure_1"},
    {"walk_000001.obj", "walk", "Figure_000001", "Figure_1"},
    {"take-3.obj", "take", "Figure_3", "Figure_3"},
    {"anim/My_Figure_0012.obj", "My_Figure", "Figure_0012", "Figure_12"},
    {"C:\\Poser\\run 07.obj", "run", "Figure_07", "Figure_7"},
    {"shot.obj", "shot", "Figure_shot", "Figure_0"},
    {"12.obj", "animation", "Figure_12", "Figure_12"},
    {"walk_7b.obj", "walk", "Figure_7b", "Figure_7"},
};

TEST(FrameNamesTest, DefaultOutputStemAndFrameNamesOfEachNamingForm)
{
    for (const NameRow& row : kRows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(DefaultOutputStem(row.file), row.stem);
        const FrameFileName parts = ParseFrameFileName(row.file);
        EXPECT_EQ(FrameObjectName("Figure", parts.numberText), row.listName);
        EXPECT_EQ(FrameObjectName("Figure", std::to_string(parts.number)), row.exportName);
    }
}

TEST(FrameNamesTest, NamesAreCutToAFieldsLength)
{
    const std::string name = FrameObjectName(std::string(300, 'a'), "12");
    EXPECT_EQ(name, std::string(255, 'a'));
}

} // namespace
