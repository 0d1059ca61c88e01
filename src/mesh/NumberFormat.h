#pragma once
// Numbers as text for every file Tarvo writes (script, OBJ/MTL, JSON): always a dot, never the
// process locale's separator, and the same digits on every machine. Each appends to out.
#include <cstdint>
#include <string>

// printf's "%f": fixed, six decimals, correctly rounded. A NaN or an infinity is written as
// 0.000000: none of the readers of these files takes either.
void AppendFixed6(std::string& out, double value);
// The shortest text that reads back as the same float (or double). value must be finite;
// what stands for a NaN or an infinity is the caller's format's choice.
void AppendShortest(std::string& out, float value);
void AppendShortest(std::string& out, double value);
// printf's "%d" for any integer width.
void AppendInteger(std::string& out, int64_t value);
