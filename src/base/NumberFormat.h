#pragma once
// Numbers as text for every file Tarvo writes (script, OBJ/MTL, JSON): always a dot, never the
// process locale's separator, and the same digits on every machine. The Append functions
// append to out; the Put functions write at p, into room the caller reserved (writers that
// format large files into their own buffers), and return the end of what they wrote.
#include <cstddef>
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

// Room PutShortest needs: a float's longest shortest form ("-1.17549435e-38").
inline constexpr std::size_t kMaxShortestFloat = 16;
// AppendShortest's text for a float.
char* PutShortest(char* p, float value);
// printf's "%u" for 32 bits, at most 10 characters, digit pairs at a time: the face lines of a
// mesh are mostly these, so it is kept inline.
inline char* PutCount(char* p, uint32_t value)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                     "25262728293031323334353637383940414243444546474849"
                                     "50515253545556575859606162636465666768697071727374"
                                     "75767778798081828384858687888990919293949596979899";
    char digits[10];
    char* end = digits + sizeof digits;
    char* q = end;
    while (value >= 100) {
        const uint32_t pair = value % 100;
        value /= 100;
        q -= 2;
        q[0] = kPairs[2 * pair];
        q[1] = kPairs[2 * pair + 1];
    }
    if (value >= 10) {
        q -= 2;
        q[0] = kPairs[2 * value];
        q[1] = kPairs[2 * value + 1];
    } else {
        *--q = static_cast<char>('0' + value);
    }
    while (q != end)
        *p++ = *q++;
    return p;
}
