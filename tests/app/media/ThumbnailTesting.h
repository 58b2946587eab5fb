#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

// Pictures with resolutions and orientations for the thumbnail tests, encoded by gdk-pixbuf and
// patched where its encoders have no option.
namespace kestrow::media::testing {

// An image of the given size in `format`, saved with gdk-pixbuf's options (such as "x-dpi").
inline std::string savedImage(
    int width, int height, const char* format,
    const std::vector<std::pair<std::string, std::string>>& options = {}) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  std::vector<char*> keys;
  std::vector<char*> values;
  for (const auto& [key, value] : options) {
    keys.push_back(const_cast<char*>(key.c_str()));
    values.push_back(const_cast<char*>(value.c_str()));
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, format, keys.data(), values.data(), nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// A little-endian EXIF block whose first directory holds the orientation and, when given, a
// resolution in dots per inch.
inline std::string exifBlock(int orientation, int dpi = 0) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  const auto u16 = [&](int value) {
    tiff.push_back(static_cast<char>(value & 0xFF));
    tiff.push_back(static_cast<char>((value >> 8) & 0xFF));
  };
  const auto u32 = [&](int value) {
    u16(value & 0xFFFF);
    u16((value >> 16) & 0xFFFF);
  };
  const int entries = dpi > 0 ? 4 : 1;
  const int rationals = 8 + 2 + entries * 12 + 4;
  u16(entries);
  u16(274), u16(3), u32(1), u16(orientation), u16(0);
  if (dpi > 0) {
    u16(282), u16(5), u32(1), u32(rationals);
    u16(283), u16(5), u32(1), u32(rationals + 8);
    u16(296), u16(3), u32(1), u16(2), u16(0);
  }
  u32(0);
  if (dpi > 0) u32(dpi), u32(1), u32(dpi), u32(1);
  return tiff;
}

// A JPEG with an EXIF segment (orientation, optional resolution) right after its start marker.
inline std::string jpegWithExif(const std::string& jpeg, int orientation, int dpi = 0) {
  const std::string payload = std::string("Exif\0\0", 6) + exifBlock(orientation, dpi);
  const size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment.push_back(static_cast<char>(length >> 8));
  segment.push_back(static_cast<char>(length & 0xFF));
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// Turns the default main context until `done` holds or ten seconds passed.
template <class Predicate>
void iterateMainUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace kestrow::media::testing
