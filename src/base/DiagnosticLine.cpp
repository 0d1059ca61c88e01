/*
 * Writes diagnostic lines to standard error behind one process-wide atomic switch; relaxed order
 * suffices because the switch guards no other data.
 */
#include "base/DiagnosticLine.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> linesOn{true};

} // namespace

void WriteDiagnosticLine(std::string_view line)
{
    if (!linesOn.load(std::memory_order_relaxed)) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SetDiagnosticLines(bool on)
{
    linesOn.store(on, std::memory_order_relaxed);
}
