// What layout pays for a picture's display size: making the file's identity (one stat and the
// path's links resolved), a memo hit for an identity already read, and the header read behind
// a miss (a JPEG with resolution and orientation in its EXIF block).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/media/ImageProperties.h"
#include "app/media/MediaFileIdentity.h"
#include "app/media/ThumbnailDimensionsMemo.h"

namespace {

using namespace kestrow::media;

// A baseline JPEG header: start, JFIF at 72 dpi, EXIF with orientation 6, then a 4000 × 3000
// frame header; no pixels are needed for a header read.
std::string jpegHeader() {
  std::string bytes("\xFF\xD8", 2);
  bytes += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00", 18);
  const std::string tiff(
      "II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00"
      "\x00\x00\x00\x00\x00\x00",
      26);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  bytes += "\xFF\xE1";
  bytes.push_back(0);
  bytes.push_back(static_cast<char>(payload.size() + 2));
  bytes += payload;
  bytes += std::string(
      "\xFF\xC0\x00\x11\x08\x0B\xB8\x0F\xA0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
  bytes += std::string(4096, '\0');
  return bytes;
}

const std::filesystem::path& pictureFile() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() /
                ("kestrow-media-bench-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(file, std::ios::binary) << jpegHeader();
    return file;
  }();
  return path;
}

void BM_IdentityOfAFile(benchmark::State& state) {
  const std::string path = pictureFile().string();
  for (auto _ : state) benchmark::DoNotOptimize(MediaFileIdentity::of(path));
}
BENCHMARK(BM_IdentityOfAFile);

void BM_MemoHit(benchmark::State& state) {
  ThumbnailDimensionsMemo memo;
  const MediaFileIdentity identity = MediaFileIdentity::of(pictureFile().string());
  (void)memo.dimensions(identity);
  for (auto _ : state) benchmark::DoNotOptimize(memo.dimensions(identity));
}
BENCHMARK(BM_MemoHit);

void BM_HeaderRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(imageFileDisplaySize(pictureFile()));
  std::filesystem::remove(pictureFile());
}
BENCHMARK(BM_HeaderRead);

}  // namespace
