// Vertex coordinates written as plain decimals (the form of nearly every file) read to the
// bits the general number scanner gives, around the limits of exact float arithmetic: 2^24
// as a mantissa, 7 to 10 digits, negative zero, trailing exponents and other characters.
#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"
#include "mesh/VorNumber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

TEST(ObjDecimals, ReadAsTheGeneralScannerReadsThem)
{
    std::mt19937 random(17);
    auto upto = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
    const char* const tails[] = {"", "", "", "e3", "E-2", "x", ".", "5", "/", "\v"};
    auto number = [&] {
        std::string s;
        if (upto(3) == 0) s += '-';
        if (upto(9) == 0) { // near 2^24 = 16777216
            std::string digits = std::to_string(16777210 + upto(12));
            if (upto(1) == 0)
                digits.insert(digits.size() - static_cast<std::size_t>(upto(7)), 1, '.');
            s += digits;
        } else {
            for (int d = upto(6); d >= 0; --d)
                s += static_cast<char>('0' + upto(9));
            if (upto(4) != 0) {
                s += '.';
                for (int d = upto(9); d > 0; --d)
                    s += static_cast<char>('0' + upto(9));
            }
        }
        s += tails[upto(9)];
        return s;
    };
    for (int round = 0; round < 50000; ++round) {
        std::string numbers = number();
        numbers.append(" ").append(number()).append(" ").append(number());
        float expected[3] = {0, 0, 0};
        std::size_t pos = 0;
        for (float& value : expected) {
            if (!ScanFloat(numbers, pos, value)) break;
        }
        TVorMesh mesh;
        std::string line = "v ";
        line.append(numbers).append("\n");
        ReadObjText(mesh, line, true);
        const Vec3& got = *mesh.Objects[0]->Vertices.At(0);
        ASSERT_EQ(std::memcmp(&got, expected, sizeof got), 0) << numbers;
    }
}

} // namespace
