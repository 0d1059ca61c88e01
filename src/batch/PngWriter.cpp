// PNG encoding for the error plot. The image writer's symbols stay local to this file, so the
// core's own copy (used by other exports) never clashes with this one.
#include "batch/ErrorPlot.h"

#include "base/VorError.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

std::string EncodePng(const std::vector<uint8_t>& rgb, int32_t width, int32_t height)
{
    std::string png;
    if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 ||
        stbi_write_png_to_func(Append, &png, width, height, 3, rgb.data(), width * 3) == 0)
        throw TVorError("The plot could not be encoded as PNG");
    return png;
}
