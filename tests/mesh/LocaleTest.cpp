// The readers and the number printer ignore the process locale: a locale with a decimal
// comma (as a desktop session may set) changes nothing.
#include "base/NumberFormat.h"
#include "mesh/MtlReader.h"
#include "mesh/ObjReader.h"
#include "mesh/VorNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace {

class DecimalCommaLocale : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        try {
            std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
        }
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, saved_.c_str());
    }

  private:
    std::string saved_;
};

TEST_F(DecimalCommaLocale, NumbersStillUseTheDot)
{
    TVorMesh mesh;
    ReadObjText(mesh, "v 1.5 2.25 -3.125\nvt 0.5 0,75\nf 1 1 1\n", false);
    const TVorMeshObject& object = *mesh.Objects[0];
    EXPECT_EQ(object.Vertices.At(0)->x, 1.5f);
    EXPECT_EQ(object.Vertices.At(0)->y, 2.25f);
    EXPECT_EQ(object.Vertices.At(0)->z, -3.125f);
    EXPECT_EQ(object.Maps.At(0)->v, 0.0f); // "0,75" reads as 0, as in the C locale

    TVorMaterialList list;
    ReadMtlText(list, "newmtl m\nKd 0.5 0.25 0.125\nNs 12.5\n");
    EXPECT_EQ(list.At(0)->Diffuse.z, 0.125f);
    EXPECT_EQ(list.At(0)->Shininess, 12.5f);

    std::string printed;
    AppendFixed6(printed, 1.5);
    AppendShortest(printed, 0.25f);
    EXPECT_EQ(printed, "1.5000000.25");
    EXPECT_EQ(ReadLeadingFloat("2.5"), 2.5f);
}

} // namespace
