// Textures of an export: which file a material's name finds, and what hostile or damaged
// image files give (the exact warning, bounded time and memory).
#include "export/gltf/GltfImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ---- small image files, written byte by byte ----

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

void PutBe(std::string& out, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

// A 24-bit BMP header for width x height; the pixel data is the caller's.
std::string BmpHeader(uint32_t width, uint32_t height)
{
    std::string b = "BM";
    PutLe(b, 0, 4); // file size: readers ignore it
    PutLe(b, 0, 4);
    PutLe(b, 54, 4);
    PutLe(b, 40, 4);
    PutLe(b, width, 4);
    PutLe(b, height, 4);
    PutLe(b, 1, 2);
    PutLe(b, 24, 2);
    PutLe(b, 0, 4);
    PutLe(b, 0, 4);
    PutLe(b, 2835, 4);
    PutLe(b, 2835, 4);
    PutLe(b, 0, 4);
    PutLe(b, 0, 4);
    return b;
}

std::string Bmp(uint32_t side)
{
    std::string b = BmpHeader(side, side);
    const uint32_t stride = (side * 3 + 3) / 4 * 4;
    for (uint32_t i = 0; i < stride * side; ++i)
        b += static_cast<char>(i * 7);
    return b;
}

std::string TgaHeader(uint32_t width, uint32_t height, uint8_t type)
{
    std::string t(18, '\0');
    t[2] = static_cast<char>(type);
    t[12] = static_cast<char>(width & 0xff);
    t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height & 0xff);
    t[15] = static_cast<char>(height >> 8);
    t[16] = 24;
    return t;
}

std::string Tga(uint32_t side)
{
    std::string t = TgaHeader(side, side, 2);
    for (uint32_t i = 0; i < side * side * 3; ++i)
        t += static_cast<char>(i * 5);
    return t;
}

// Run-length coded: every row one run of 64 pixels of one colour, then raw packets.
std::string RleTga(uint32_t side)
{
    std::string t = TgaHeader(side, side, 10);
    for (uint32_t y = 0; y < side; ++y) {
        t += static_cast<char>(0x80 | 63);
        t += std::string{static_cast<char>(y), 10, 20};
        for (uint32_t x = 64; x < side; x += 64) {
            t += static_cast<char>(63);
            for (int i = 0; i < 64 * 3; ++i)
                t += static_cast<char>(x + i);
        }
    }
    return t;
}

void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

std::vector<unsigned char> Gradient(int side)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side * side * 3));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 13 + i / 97);
    return pixels;
}

std::string Png(int side)
{
    std::string out;
    stbi_write_png_to_func(Append, &out, side, side, 3, Gradient(side).data(), side * 3);
    return out;
}

std::string Jpeg(int side)
{
    std::string out;
    stbi_write_jpg_to_func(Append, &out, side, side, 3, Gradient(side).data(), 90);
    return out;
}

// The JPEG with the size in its frame header replaced.
std::string JpegClaiming(const std::string& jpeg, uint32_t width, uint32_t height)
{
    std::string out = jpeg;
    const std::size_t sof = out.find("\xFF\xC0");
    out[sof + 5] = static_cast<char>(height >> 8);
    out[sof + 6] = static_cast<char>(height & 0xff);
    out[sof + 7] = static_cast<char>(width >> 8);
    out[sof + 8] = static_cast<char>(width & 0xff);
    return out;
}

std::string Chunk(const char* type, const std::string& data)
{
    std::string c;
    PutBe(c, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    c += body;
    PutBe(c, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
    return c;
}

// Deflates in with the given flush and returns what zlib gives out.
std::string Deflate(z_stream& z, const std::vector<Bytef>& in, int flush)
{
    std::string packed;
    std::vector<Bytef> out(1 << 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        packed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    return packed;
}

// A grey 8-bit PNG of width x height whose rows are all zero, compressed as far as zlib
// goes: a few hundred kilobytes that decode to width x height bytes. rows limits the rows
// the data holds (a bomb need not even be whole). Each row is deflated after a full flush,
// so every row after the first gives the same bytes: they are repeated, not deflated again.
std::string PngBomb(uint32_t width, uint32_t height, uint32_t rows)
{
    std::string header;
    PutBe(header, width);
    PutBe(header, height);
    header += std::string{8, 0, 0, 0, 0};
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    const std::vector<Bytef> row(width + 1, 0);
    std::string packed = Deflate(z, rows > 0 ? row : std::vector<Bytef>{}, Z_FULL_FLUSH);
    const std::string again = Deflate(z, row, Z_FULL_FLUSH);
    if (again != Deflate(z, row, Z_FULL_FLUSH)) throw std::logic_error("rows deflate unlike");
    for (uint32_t y = 1; y < rows; ++y)
        packed += again;
    std::string end = Deflate(z, {}, Z_FINISH);
    deflateEnd(&z);
    end.resize(end.size() - 4); // zlib's checksum covers the rows it saw, not the copies
    const uLong rowSum = adler32(1, row.data(), static_cast<uInt>(row.size()));
    uLong sum = adler32(0, nullptr, 0);
    for (uint32_t y = 0; y < rows; ++y)
        sum = adler32_combine(sum, rowSum, static_cast<z_off_t>(row.size()));
    packed += end;
    PutBe(packed, static_cast<uint32_t>(sum));
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

// ---- the texture of one material, found and read as an export does ----

// The JPEG made progressive in its frame header (a decoder then keeps every coefficient of
// the image in memory), claiming a size of its own.
std::string ProgressiveJpegClaiming(const std::string& jpeg, uint32_t width, uint32_t height)
{
    std::string out = JpegClaiming(jpeg, width, height);
    out[out.find("\xFF\xC0") + 1] = '\xC2';
    return out;
}

// Run-length coded, one colour: 128 pixels in 4 bytes.
std::string SolidRleTga(uint32_t side)
{
    std::string t = TgaHeader(side, side, 10);
    const std::string packet{static_cast<char>(0x80 | 127), 10, 20, 30};
    for (uint64_t n = uint64_t{side} * side / 128; n > 0; --n)
        t += packet;
    return t;
}

struct Loaded {
    std::vector<std::string> warnings;
    TGltfTextures textures;
    double seconds = 0;
    int64_t peakGrowthKb = 0; // the process's peak resident memory above its start
};

int64_t PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
}

// Starts the peak resident memory anew at what is resident now.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

TVorMesh BaseMesh(const fs::path& folder, const std::vector<std::string>& maps)
{
    TVorMesh model;
    model.FileName = (folder / "figure_0.obj").string();
    model.MaterialLibrary = "figure.mtl";
    for (std::size_t i = 0; i < maps.size(); ++i) {
        std::string name = "m"; // piece by piece: GCC 12 warns falsely (-Wrestrict) on "m" + string
        name += std::to_string(i);
        model.Materials.NewMaterial(name)->TextureMap = maps[i];
    }
    return model;
}

Loaded Load(const TVorMesh& model, const std::string& output)
{
    Loaded loaded;
    ResetPeakResident();
    const int64_t before = PeakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    loaded.textures = LoadGltfTextures(
        model, output, [&](const std::string& text) { loaded.warnings.push_back(text); });
    loaded.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loaded.peakGrowthKb = PeakResidentKb() - before;
    return loaded;
}

// ---- hostile and damaged images: one warning each, quickly, in little memory ----

struct HostileImage {
    const char* name;
    const char* file; // under maps/ beside the MTL file
    std::function<std::string()> bytes;
    const char* problem;  // what follows "The texture file PATH of the material m0 "; empty: used
    int64_t memoryKb = 0; // the peak memory it may take beyond the file's size; 0: 48 MB
};

const std::string kOver = " pixels, more than the 16384 x 16384 a texture may have";

const HostileImage kHostileImages[] = {
    {"PngBombOverTheLimit", "bomb.png", [] { return PngBomb(30000, 30000, 2000); },
     "is 30000 x 30000 pixels, more than the 16384 x 16384 a texture may have"},
    {"PngBombWithinTheLimitIsReadRowByRow", "zeros.png",
     [] { return PngBomb(16384, 16384, 16384); }, ""},
    {"PngBombWithRowsMissing", "half.png", [] { return PngBomb(16384, 16384, 8000); },
     "is damaged: Not enough image data"},
    {"PngCutShort", "cut.png", [] { return Png(64).substr(0, 200); },
     "is damaged: the file ends inside the image"},
    {"PngHeader20000", "big.png", [] { return PngBomb(20000, 20000, 0); },
     "is 20000 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"BmpShort", "short.bmp", [] { return Bmp(64).substr(0, 54 + 6000); },
     "is damaged: its pixel data has 6000 of 12288 bytes"},
    {"Bmp20000In822Bytes", "claim.bmp",
     [] { return BmpHeader(20000, 20000) + std::string(768, 'x'); },
     "is 20000 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"Bmp16000In822Bytes", "claim16k.bmp",
     [] { return BmpHeader(16000, 16000) + std::string(768, 'x'); },
     "is damaged: its pixel data has 768 of 768000000 bytes"},
    {"TgaShort", "short.tga", [] { return Tga(64).substr(0, 18 + 5000); },
     "is damaged: its pixel data has 5000 of 12288 bytes"},
    {"TgaRunLengthShort", "short_rle.tga", [] { return RleTga(128).substr(0, 2000); },
     "is damaged: its run-length data ends after 1344 of 16384 pixels"},
    {"Tga20000", "big.tga", [] { return TgaHeader(20000, 20000, 2) + std::string(100, 'x'); },
     "is 20000 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"JpegClaimingMoreRows", "false.jpg", [] { return JpegClaiming(Jpeg(64), 64, 4000); },
     "is damaged: its data ends before the last of the 4000 rows its header gives"},
    {"JpegClaimingAHugeSize", "false_big.jpg", [] { return JpegClaiming(Jpeg(64), 16000, 16000); },
     "is damaged: its data ends before the last of the 16000 rows its header gives"},
    {"JpegCutShort", "cut.jpg", [] { return Jpeg(64).substr(0, 1200); },
     "is damaged: its data ends before the last of the 64 rows its header gives"},
    {"JpegHeader20000", "big.jpg", [] { return JpegClaiming(Jpeg(64), 20000, 20000); },
     "is 20000 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    // Each side on its own: a tall or a wide image of every kind is refused as a square one.
    {"PngTall", "tall.png", [] { return PngBomb(64, 20000, 0); },
     "is 64 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"PngWide", "wide.png", [] { return PngBomb(20000, 64, 0); },
     "is 20000 x 64 pixels, more than the 16384 x 16384 a texture may have"},
    {"BmpTall", "tall.bmp", [] { return BmpHeader(64, 20000) + std::string(768, 'x'); },
     "is 64 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"BmpWide", "wide.bmp", [] { return BmpHeader(20000, 64) + std::string(768, 'x'); },
     "is 20000 x 64 pixels, more than the 16384 x 16384 a texture may have"},
    {"TgaTall", "tall.tga", [] { return TgaHeader(64, 20000, 2) + std::string(100, 'x'); },
     "is 64 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"TgaWide", "wide.tga", [] { return TgaHeader(20000, 64, 2) + std::string(100, 'x'); },
     "is 20000 x 64 pixels, more than the 16384 x 16384 a texture may have"},
    {"JpegTall", "tall.jpg", [] { return JpegClaiming(Jpeg(64), 64, 20000); },
     "is 64 x 20000 pixels, more than the 16384 x 16384 a texture may have"},
    {"JpegWide", "wide.jpg", [] { return JpegClaiming(Jpeg(64), 20000, 64); },
     "is 20000 x 64 pixels, more than the 16384 x 16384 a texture may have"},
    {"NoImage", "text.png", [] { return std::string("just some text\n"); },
     "cannot be read as an image"},
    {"GoodPng", "good.png", [] { return Png(64); }, ""},
    {"GoodJpeg", "good.jpg", [] { return Jpeg(64); }, ""},
    {"GoodBmp", "good.bmp", [] { return Bmp(64); }, ""},
    {"GoodTga", "good.tga", [] { return Tga(64); }, ""},
    {"GoodRunLengthTga", "good_rle.tga", [] { return RleTga(128); }, ""},
    // Progressive: the markers are checked, the data not decoded, the file stored as it is.
    {"ProgressiveJpeg16384", "progressive.jpg",
     [] { return ProgressiveJpegClaiming(Jpeg(64), 16384, 16384); }, ""},
    {"ProgressiveJpegCutShort", "progressive_cut.jpg",
     [] { return ProgressiveJpegClaiming(Jpeg(64), 16384, 16384).substr(0, 1200); },
     "is damaged: its data ends before its end marker"},
    // Converted to PNG: up to 4096 x 4096 within 512 MB, larger ones refused with the reason.
    {"RunLengthTga16384", "solid.tga", [] { return SolidRleTga(16384); },
     "is 16384 x 16384 pixels, more than the 16777216 an image converted to PNG may have; save "
     "it as PNG or JPEG to keep it"},
    {"RunLengthTga4096", "rle4096.tga", [] { return RleTga(4096); }, "", 512 * 1024},
};

class HostileImageTest : public ::testing::TestWithParam<HostileImage> {
  protected:
    TempDir dir;
};

TEST_P(HostileImageTest, GivesItsWarningQuicklyInLittleMemory)
{
    const HostileImage& c = GetParam();
    fs::create_directories(dir.Path() / "maps");
    const std::string bytes = c.bytes();
    const std::string path = dir.Write(std::string("maps/") + c.file, bytes);
    const TVorMesh model = BaseMesh(dir.Path(), {std::string("maps/") + c.file});
    const Loaded loaded = Load(model, dir.File("out.glb"));

    if (*c.problem == '\0') {
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
        ASSERT_EQ(loaded.textures.Images.size(), 1u);
        EXPECT_EQ(loaded.textures.MaterialImage, std::vector<int32_t>{0});
        // PNG and JPEG are stored as they are; what is converted decodes to the same picture.
        const TGltfImage& image = loaded.textures.Images[0];
        if (!image.Converted) {
            EXPECT_TRUE(image.Bytes == bytes);
        } else {
            int w = 0, h = 0, n = 0, ow = 0, oh = 0, on = 0;
            stbi_uc* got =
                stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(image.Bytes.data()),
                                      static_cast<int>(image.Bytes.size()), &w, &h, &n, 3);
            stbi_uc* want = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &ow, &oh, &on, 3);
            ASSERT_TRUE(got && want);
            EXPECT_EQ(w, ow);
            EXPECT_EQ(h, oh);
            EXPECT_EQ(std::memcmp(got, want, static_cast<std::size_t>(w) * h * 3), 0);
            stbi_image_free(got);
            stbi_image_free(want);
        }
    } else {
        ASSERT_EQ(loaded.warnings.size(), 1u);
        EXPECT_EQ(loaded.warnings[0], "The texture file " + path + " of the material m0 " +
                                          c.problem + "; the material is exported without it");
        EXPECT_TRUE(loaded.textures.Images.empty());
        EXPECT_EQ(loaded.textures.MaterialImage, std::vector<int32_t>{-1});
    }
    // Generous bounds (sanitizer builds and a loaded machine run slower; most rows take well
    // under a millisecond, the 16384 x 16384 rows about one second): the point is that no
    // header makes the reading take gigabytes or minutes.
    RecordProperty("seconds", std::to_string(loaded.seconds));
    RecordProperty("peak_growth_kb", std::to_string(loaded.peakGrowthKb));
    EXPECT_LT(loaded.seconds, 10.0);
    EXPECT_LT(loaded.peakGrowthKb, static_cast<int64_t>(bytes.size() / 1024) +
                                       (c.memoryKb > 0 ? c.memoryKb : 48 * 1024));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileImageTest, ::testing::ValuesIn(kHostileImages),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TextureFileTest, FilesThatAreNoImagesToReadAreRefusedBeforeReading)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "maps");
    // Sparse: over the size limit without taking the disk.
    const std::string huge = dir.File("maps/huge.png");
    {
        std::ofstream(huge) << "\x89PNG";
    }
    fs::resize_file(huge, (uint64_t{256} << 20) + 1);
    const Loaded loaded = Load(BaseMesh(dir.Path(), {"maps/huge.png"}), dir.File("out.glb"));
    ASSERT_EQ(loaded.warnings.size(), 1u);
    EXPECT_EQ(loaded.warnings[0], "The texture file " + huge +
                                      " of the material m0 has 268435457 bytes, more than the "
                                      "268435456 a texture may have; the material is exported "
                                      "without it");
    EXPECT_LT(loaded.peakGrowthKb, 48 * 1024);
}

// ---- which file a name finds, and which are said to come from elsewhere ----

class TextureLookupTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* folder :
             {"project/lib/maps", "project/maps", "project/out", "elsewhere", "cwd/maps"})
            fs::create_directories(dir.Path() / folder);
        // The MTL file sits in a subfolder of the base mesh's.
        model.FileName = dir.File("project/figure_0.obj");
        model.MaterialLibrary = "lib/figure.mtl";
    }
    void TearDown() override { fs::current_path(start); }

    std::string Put(const std::string& name, int side) { return dir.Write(name, Png(side)); }

    TempDir dir;
    TVorMesh model;
    fs::path start = fs::current_path();
};

TEST_F(TextureLookupTest, ARelativeNameIsTheMtlFoldersWhereverTheCommandRuns)
{
    const std::string mine = Put("project/lib/maps/skin.png", 8);
    Put("cwd/maps/skin.png", 16); // a different image of the same name
    Put("project/maps/skin.png", 24);
    fs::current_path(dir.Path() / "cwd");
    EXPECT_EQ(FindTextureFile("maps/skin.png", model), mine);
    EXPECT_EQ(FindTextureFile("maps\\skin.png", model), mine);
    // Found beside the base mesh when the MTL file's folder has none.
    fs::remove(mine);
    EXPECT_EQ(FindTextureFile("maps/skin.png", model), dir.File("project/maps/skin.png"));
    // Never in the working directory.
    fs::remove(dir.File("project/maps/skin.png"));
    EXPECT_EQ(FindTextureFile("maps/skin.png", model), "");
}

TEST_F(TextureLookupTest, AnImageFromOutsideTheProjectIsUsedWithANoteNamingIt)
{
    const std::string outside = Put("elsewhere/hair.png", 8);
    Put("project/lib/maps/skin.png", 8);
    Put("project/out/eyes.png", 8);
    Put("project/teeth.png", 8);
    const std::string pulled = dir.File("project/lib/../../elsewhere/beard.png");
    Put("elsewhere/beard.png", 4);
    for (const char* map : {"maps/skin.png", "../out/eyes.png", "../teeth.png"})
        model.Materials.NewMaterial(map)->TextureMap = map;
    model.Materials.NewMaterial("hair")->TextureMap = outside; // absolute
    model.Materials.NewMaterial("beard")->TextureMap = "../../elsewhere/beard.png";
    const Loaded loaded = Load(model, dir.File("project/out/figure.gltf"));
    EXPECT_EQ(loaded.textures.Images.size(), 5u);
    const std::string tail = " lies outside the folders of the base mesh, its material library "
                             "and the export; it is exported all the same";
    EXPECT_EQ(
        loaded.warnings,
        (std::vector<std::string>{"The texture file " + outside + " of the material hair" + tail,
                                  "The texture file " + pulled + " of the material beard" + tail}));
}

} // namespace
