#pragma once
// A point cache read as a take's frames: every sample's positions of one mesh, in the order of
// its OBJ file's "v" lines.
//
// PC2, little-endian: "POINTCACHE2\0", int32 version 1, int32 points, float32 start frame,
// float32 sample rate (frames per sample), int32 samples, then float32 x, y, z per point per
// sample. Sample i is frame start + i; only whole start frames and a rate of 1 are taken, as a
// frame list holds whole frames.
// MDD, big-endian: int32 frames, int32 points, one float32 time in seconds per frame, then
// float32 x, y, z per point per frame.
//
// Open checks the whole header against the file's size before anything the size of the
// samples is allocated (an MDD's time table is, and only once the file is known to hold it),
// so a hostile count costs nothing. Samples are read with positioned reads on the one open
// descriptor: any number of threads may read samples at once, and memory is only the
// caller's frames.
#include "base/FileDescriptor.h"
#include "mesh/VorVector.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class TPointCacheFormat { Pc2, Mdd };

// The format a file's bytes say it is: "POINTCACHE2\0" at the start, or an MDD whose counts
// give exactly the file's size; none otherwise (also for a file that cannot be opened).
std::optional<TPointCacheFormat> ProbePointCache(const std::string& path);

// The format a name says (".pc2", ".mdd", any case), or none.
std::optional<TPointCacheFormat> PointCacheFormatOfName(const std::string& path);

class TPointCacheFile {
  public:
    // Opens path and checks its header. Throws TVorError naming the file: what it is when
    // it is no regular file ("Cannot read the file PATH: Is a FIFO ..."), a wrong magic,
    // version, start frame or sample rate, counts that are not positive, a file shorter or
    // longer than its header says, an MDD time that is not finite.
    TPointCacheFile(const std::string& path, TPointCacheFormat format);

    const std::string& Path() const { return path_; }
    TPointCacheFormat Format() const { return format_; }
    int32_t Points() const { return points_; }
    int32_t Samples() const { return samples_; }
    // A PC2's start frame (a whole number); 0 for an MDD.
    int64_t StartFrame() const { return start_; }
    // An MDD sample's time in seconds (empty for a PC2).
    const std::vector<float>& Times() const { return times_; }

    // Sample i's positions into out (Points() entries), in the machine's byte order; turned
    // from Z-up to Y-up ((x, y, z) -> (x, z, -y)) when zUp. Throws TVorError naming the file
    // when the read fails, and the sample and the vertex (both counted from 0) when a
    // coordinate is NaN or infinite.
    void ReadSample(int32_t i, std::span<Vec3> out, bool zUp) const;

  private:
    std::string path_;
    TPointCacheFormat format_;
    TFileDescriptor file_;
    int32_t points_ = 0;
    int32_t samples_ = 0;
    int64_t start_ = 0;
    uint64_t dataOffset_ = 0;
    std::vector<float> times_;
};
