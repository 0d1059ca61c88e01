/*
 * Collects script text in a buffer, with line ends turned into CR LF, and hands it to the file in
 * large pieces. Put flushes once the buffer is full and Close writes the rest, so a script that is
 * not closed lacks its tail. Escaped strings bypass the line-end conversion, which works because
 * no raw line end survives the escaping.
 */
#include "export/max/ScriptFile.h"

#include <cstring>

void AppendMaxStringEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // non-ASCII names would lose them.
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
            break;
        }
    }
}

TScriptFile::~TScriptFile() = default;

void TScriptFile::Open(const std::string& path, const std::string& cannotCreate)
{
    file_ = std::make_unique<TAtomicFile>(path, "file", cannotCreate);
    // Put checks the size after appending its pieces, so the buffer can run past kFlushSize; the
    // extra room avoids a reallocation for ordinary pieces.
    buffer_.reserve(kFlushSize + 4096);
}

void TScriptFile::Close()
{
    if (!file_) return;
    Flush();
    file_->Close();
}

void TScriptFile::Append(std::string_view text)
{
    // Line ends become CR LF on every platform.
    while (!text.empty()) {
        const void* hit = std::memchr(text.data(), '\n', text.size());
        if (!hit) {
            buffer_.append(text);
            return;
        }
        std::size_t n = static_cast<const char*>(hit) - text.data();
        buffer_.append(text.data(), n);
        buffer_ += "\r\n";
        text.remove_prefix(n + 1);
    }
}

void TScriptFile::Flush()
{
    if (!file_ || buffer_.empty()) return;
    file_->Write(buffer_);
    buffer_.clear();
}
