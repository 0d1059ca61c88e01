#include "export/max/ScriptFile.h"

#include "base/VorError.h"
#include "base/VorPath.h"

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
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
            break;
        }
    }
}

TScriptFile::~TScriptFile()
{
    if (file_) {
        Flush();
        std::fclose(file_);
    }
}

bool TScriptFile::Open(const std::string& path)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    path_ = path;
    buffer_.reserve(kFlushSize + 4096);
    return true;
}

void TScriptFile::Close()
{
    if (!file_) return;
    Flush();
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        std::string dir, name;
        SplitPath(path_, dir, name);
        throw TVorError("Error writing the file " + name);
    }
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
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
}
