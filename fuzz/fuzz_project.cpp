// libFuzzer target: see FuzzEntryPoints.h.
#include "FuzzEntryPoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    tarvo_fuzz::FuzzProject(data, size);
    return 0;
}
