// The yardstick of a whole OBJ load as a process of its own: the file read through one reused
// 64 KB block and its "v", "vt", "vn" and "f" lines parsed with from_chars into growing
// arrays (positions, texture vertices, normals, and each corner's three indices), nothing
// else. Prints the counts. Its CPU time and peak memory are what a plain one-pass loader costs.
//   load_yardstick FILE.obj
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A growing array as a C loader keeps one: realloc doubles it, which moves large blocks by
// remapping their pages instead of copying them.
template <typename T> class Array {
  public:
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { std::free(data_); }
    void push_back(T value)
    {
        if (size_ == capacity_) {
            capacity_ = capacity_ == 0 ? 1024 : capacity_ * 2;
            data_ = static_cast<T*>(std::realloc(data_, capacity_ * sizeof(T)));
            if (data_ == nullptr) std::abort();
        }
        data_[size_++] = value;
    }
    std::size_t size() const { return size_; }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct Loaded {
    Array<float> positions, texcoords, normals;
    Array<int32_t> corners; // vertex, texture, normal index per corner
    Array<int32_t> cornerCounts;
};

const char* SkipSpaces(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p;
}

void Floats(const char* p, const char* end, int count, Array<float>& out)
{
    for (int k = 0; k < count; ++k) {
        p = SkipSpaces(p, end);
        float value = 0;
        p = std::from_chars(p, end, value).ptr;
        out.push_back(value);
    }
}

void Face(const char* p, const char* end, Loaded& mesh)
{
    int32_t count = 0;
    for (;;) {
        p = SkipSpaces(p, end);
        if (p >= end || *p == '\r') break;
        int32_t index[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            p = std::from_chars(p, end, index[k]).ptr;
            if (p < end && *p == '/') {
                ++p;
            } else {
                break;
            }
        }
        for (const int32_t i : index)
            mesh.corners.push_back(i);
        ++count;
        while (p < end && *p != ' ' && *p != '\t')
            ++p;
    }
    mesh.cornerCounts.push_back(count);
}

void Line(const char* p, const char* end, Loaded& mesh)
{
    if (end - p < 2) return;
    if (p[0] == 'v' && p[1] == ' ') return Floats(p + 2, end, 3, mesh.positions);
    if (p[0] == 'f' && p[1] == ' ') return Face(p + 2, end, mesh);
    if (end - p < 3 || p[0] != 'v' || p[2] != ' ') return;
    if (p[1] == 't') Floats(p + 3, end, 2, mesh.texcoords);
    if (p[1] == 'n') Floats(p + 3, end, 3, mesh.normals);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    Loaded mesh;
    std::vector<char> block(64 << 10);
    std::size_t held = 0; // bytes of an unfinished line at the block's start
    for (;;) {
        if (held == block.size()) block.resize(block.size() * 2);
        const ssize_t got = ::read(fd, block.data() + held, block.size() - held);
        if (got < 0) return 1;
        const char* p = block.data();
        const char* const end = p + held + static_cast<std::size_t>(got);
        for (;;) {
            const auto* newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (newline == nullptr) break;
            Line(p, newline, mesh);
            p = newline + 1;
        }
        held = static_cast<std::size_t>(end - p);
        if (got == 0) {
            if (held > 0) Line(p, end, mesh);
            break;
        }
        std::memmove(block.data(), p, held);
    }
    ::close(fd);
    std::printf("%zu vertices, %zu texture vertices, %zu normals, %zu faces\n",
                mesh.positions.size() / 3, mesh.texcoords.size() / 2, mesh.normals.size() / 3,
                mesh.cornerCounts.size());
    return 0;
}
