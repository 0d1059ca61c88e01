#pragma once
// The benchmark programs' main: the same heap settings the programs start with, so the
// benchmarks measure what users run. The peer readers run under them too, on equal terms.
#include "base/HeapSettings.h"

#include <benchmark/benchmark.h>

#define TARVO_BENCHMARK_MAIN()                                                                     \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ApplyHeapSettings();                                                                       \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                          \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
