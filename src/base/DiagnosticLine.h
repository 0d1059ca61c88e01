#pragma once
// The line a few failures write before they raise their error ("3DS Exception: ...",
// "Interpolate Exception: ..."). It goes to standard error: standard output carries only a
// command's answer (tarvo-batch's --json), which a diagnostic must never spoil.
#include <string_view>

// Writes line (its own "\n" included) to standard error at once, unless turned off.
void WriteDiagnosticLine(std::string_view line);
// tarvo-batch reports every error itself, with the same text: it turns the lines off, so no
// error is printed twice. On by default.
void SetDiagnosticLines(bool on);
