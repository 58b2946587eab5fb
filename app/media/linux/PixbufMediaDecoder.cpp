/*
 * Decodes an image file into a texture, keeping large pictures within a side cap. The file is
 * measured and read, and its header is parsed; the declared size and format then choose between a
 * pixbuf loader, which is told to scale when needed, and a libpng path that averages rows into a
 * smaller picture as they arrive. A picture that suits neither gives null. The PNG path sizes its
 * buffers from the parsed header, so libpng has to report the same size before a row is read.
 */
#include "app/media/linux/PixbufMediaDecoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <png.h>

#include "app/media/ImageHeader.h"
#include "app/media/linux/TexturePicture.h"

namespace kestrow::platform {

namespace {

using media::MediaImageDecoder;

using media::ImageFormat;

// Loaders that decode at a requested size themselves rather than whole and then scaled.
bool scalesWhileLoading(ImageFormat format) {
  return format == ImageFormat::jpeg || format == ImageFormat::svg;
}

// The file's bytes, none past the size limit: a file that grew since it was measured is not
// read beyond it.
std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::array<char, 65536> chunk{};
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    bytes.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (bytes.size() > MediaImageDecoder::maxImageFileBytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

GdkTexture* textureOf(GdkPixbuf* pixbuf) {
  GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
  if (oriented == nullptr) return nullptr;
  GdkTexture* texture = gdk_texture_new_for_pixbuf(oriented);
  g_object_unref(oriented);
  return texture;
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer) {
  const DecodedSize size = cappedPictureSize(width, height);
  if (size.width != width || size.height != height) {
    gdk_pixbuf_loader_set_size(loader, size.width, size.height);
  }
}

GdkTexture* decodeWithLoader(const std::string& bytes, const char* loaderName) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName, nullptr);
  if (loader == nullptr) return nullptr;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), nullptr);
  // A failed write still goes on to the close, which a loader needs before it is released; a
  // texture is made only when both succeed.
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkTexture* texture = nullptr;
  if (written && closed) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) texture = textureOf(pixbuf);
  }
  g_object_unref(loader);
  return texture;
}

// ---- PNG pictures beyond the cap, read row by row: each target pixel is the average of the
// block of source pixels it covers (weighted by their alpha; of every `step`th row and column
// when a block is wide), so only one source row and one row of sums are ever held.

struct PngInput {
  const std::string* bytes = nullptr;
  size_t offset = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // The offset never passes the size, so the subtraction cannot wrap. png_error does not return
  // but jumps to the setjmp in readScaledPng, so nothing is copied from a file that ends early.
  if (input->bytes->size() - input->offset < count) png_error(png, "truncated");
  std::memcpy(out, input->bytes->data() + input->offset, count);
  input->offset += count;
}

// Holds sums for one target row at a time: addRow adds to them, flushRow writes them out and
// clears them. Rows must come in order from 0, since a change of target row is what triggers the
// flush.
struct BoxScaler {
  int sourceWidth = 0;
  int sourceHeight = 0;
  DecodedSize target;
  std::vector<uint64_t> sums;  // premultiplied r, g, b and alpha per target pixel
  std::vector<uint32_t> counts;
  std::vector<uint32_t> targetColumn;  // per source column
  // With a longest side ten times the target's this becomes 10 / 2 = 5, so a block ten pixels wide
  // and high is sampled at two columns and two rows.
  int step = 1;
  std::vector<uint8_t> pixels;  // the target, RGBA
  int currentRow = 0;

  void addRow(int sourceY, const uint8_t* row) {
    // Widened to 64 bits before the product. With 1000 source rows and 100 target rows, row 257
    // falls in target row 25.
    const int targetY =
        static_cast<int>(static_cast<int64_t>(sourceY) * target.height / sourceHeight);
    if (targetY != currentRow) flushRow();
    currentRow = targetY;
    if (sourceY % step != 0) return;
    uint64_t* allSums = sums.data();
    uint32_t* allCounts = counts.data();
    const uint32_t* columns = targetColumn.data();
    for (int x = 0; x < sourceWidth; x += step) {
      const uint32_t targetX = columns[x];
      const uint8_t* pixel = row + static_cast<size_t>(x) * 4;
      const uint64_t alpha = pixel[3];
      uint64_t* sum = allSums + static_cast<size_t>(targetX) * 4;
      // Weighting by alpha keeps the colour of clear pixels out: an opaque red pixel and a clear
      // black one sum to 65,025 red and 255 alpha, which flushRow turns into red 255 with alpha
      // 127 instead of a darker red.
      sum[0] += pixel[0] * alpha;
      sum[1] += pixel[1] * alpha;
      sum[2] += pixel[2] * alpha;
      sum[3] += alpha;
      allCounts[targetX] += 1;
    }
  }

  void flushRow() {
    uint8_t* out = &pixels[static_cast<size_t>(currentRow) * target.width * 4];
    for (size_t x = 0; x < static_cast<size_t>(target.width); ++x) {
      const uint64_t* sum = &sums[x * 4];
      // A block without alpha is skipped, which avoids a division by zero and leaves its pixels at
      // the zeros they were created with.
      if (counts[x] > 0 && sum[3] > 0) {
        for (size_t c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uint8_t>(sum[c] / sum[3]);
        out[x * 4 + 3] = static_cast<uint8_t>(sum[3] / counts[x]);
      }
    }
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
  }
};

// Only plain locals here: a libpng error jumps back to the setjmp below.
bool readScaledPng(png_structp png, png_infop info, BoxScaler& scaler, uint8_t* row) {
  // The jump runs no destructors, so the vectors and the libpng structs belong to decodeLargePng,
  // which releases them after either result.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  // The row buffer and the column table were sized from the parsed header, so they hold a row only
  // if libpng agrees on the size. An interlaced PNG sends its rows in passes, which a single sweep
  // cannot average.
  if (static_cast<int>(png_get_image_width(png, info)) != scaler.sourceWidth ||
      static_cast<int>(png_get_image_height(png, info)) != scaler.sourceHeight ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    return false;
  }
  // Palette, grey, 16-bit and opaque pictures all become 8-bit RGBA, the four bytes a pixel that
  // addRow steps through; the row size is compared with that before a row is read.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(scaler.sourceWidth) * 4) return false;
  for (int y = 0; y < scaler.sourceHeight; ++y) {
    png_read_row(png, row, nullptr);
    scaler.addRow(y, row);
  }
  // No later row arrives to push out the last target row.
  scaler.flushRow();
  return true;
}

GdkTexture* decodeLargePng(const std::string& bytes, int width, int height) {
  const DecodedSize target = cappedPictureSize(width, height);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  PngInput input{.bytes = &bytes};
  png_set_read_fn(png, &input, readPngBytes);
  BoxScaler scaler{
      .sourceWidth = width,
      .sourceHeight = height,
      .target = target,
      .sums = std::vector<uint64_t>(static_cast<size_t>(target.width) * 4),
      .counts = std::vector<uint32_t>(static_cast<size_t>(target.width)),
      .pixels = std::vector<uint8_t>(static_cast<size_t>(target.width) * target.height * 4)};
  // Blocks of about two samples a side keep the average while skipping most of a huge picture.
  scaler.step = std::max(1, std::max(width, height) / std::max(target.width, target.height) / 2);
  scaler.targetColumn.resize(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    scaler.targetColumn[static_cast<size_t>(x)] =
        static_cast<uint32_t>(static_cast<int64_t>(x) * target.width / width);
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  const bool read = readScaledPng(png, info, scaler, row.data());
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return nullptr;
  GBytes* pixels = g_bytes_new(scaler.pixels.data(), scaler.pixels.size());
  GdkTexture* texture = gdk_memory_texture_new(target.width, target.height, GDK_MEMORY_R8G8B8A8,
                                               pixels, static_cast<gsize>(target.width) * 4);
  g_bytes_unref(pixels);
  return texture;
}

}  // namespace

DecodedSize cappedPictureSize(int width, int height) {
  const int cap = MediaImageDecoder::maxPictureSide;
  if (width <= cap && height <= cap) return {width, height};
  // The casts cut off the fraction, so a side of 3 at scale 0.25 would become 0; the clamp makes
  // it 1.
  const double scale = static_cast<double>(cap) / std::max(width, height);
  return {std::clamp(static_cast<int>(width * scale), 1, cap),
          std::clamp(static_cast<int>(height * scale), 1, cap)};
}

std::shared_ptr<const media::MediaPicture> PixbufMediaDecoder::decode(
    const std::filesystem::path& path) const {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > MediaImageDecoder::maxImageFileBytes) return nullptr;
  const auto bytes = readWholeFile(path);
  if (!bytes) return nullptr;
  const std::optional<media::ImageHeader> header = media::readImageHeader(*bytes);
  // With both sides at most 2^20, the casts to int below lose nothing.
  if (!header || header->width > maxHeaderSide || header->height > maxHeaderSide) return nullptr;
  const auto width = static_cast<int>(header->width);
  const auto height = static_cast<int>(header->height);
  const std::string loader(media::imageLoaderName(header->format));
  const bool fits = cappedPictureSize(width, height) == DecodedSize{width, height};
  GdkTexture* texture = nullptr;
  // For another format over the side cap, 10000 × 6000 is 60,000,000 pixels and within the budget
  // of 67,108,864; at 10000 × 7000 no branch runs and the result is null.
  if (fits || scalesWhileLoading(header->format)) {
    texture = decodeWithLoader(*bytes, loader.c_str());
  } else if (header->format == ImageFormat::png) {
    texture = decodeLargePng(*bytes, width, height);
  } else if (header->width * header->height <= fullDecodePixelBudget) {
    texture = decodeWithLoader(*bytes, loader.c_str());
  }
  if (texture == nullptr) return nullptr;
  return std::make_shared<TexturePicture>(texture);
}

}  // namespace kestrow::platform
