#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Paths.h"

// A temporary world for media tests: a vault, an application support folder standing in for the
// user's, an outside folder ("desktop") and no external media root. Everything is removed at
// the end. Shared by the media and editor service tests.
namespace kestrow::media::testing {

class TemporaryMediaWorld {
 public:
  TemporaryMediaWorld()
      : root_(makeRoot()),
        appSupport_(kf::Folder::applicationSupport, root_ / "support" / "Kestrow") {
    std::filesystem::create_directories(vault());
    std::filesystem::create_directories(desktop());
    setExternalMediaRoot(std::nullopt);
  }
  ~TemporaryMediaWorld() {
    setExternalMediaRoot(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TemporaryMediaWorld(const TemporaryMediaWorld&) = delete;
  TemporaryMediaWorld& operator=(const TemporaryMediaWorld&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path vault() const { return root_ / "vault"; }
  [[nodiscard]] std::filesystem::path vaultMedia() const { return vault() / "kestrow-media"; }
  [[nodiscard]] std::filesystem::path desktop() const { return root_ / "desktop"; }
  [[nodiscard]] std::filesystem::path appMedia() const {
    return root_ / "support" / "Kestrow" / "kestrow-media";
  }

  // Writes `bytes` to `path`, creating its folder.
  static std::filesystem::path write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The names in a folder, hidden ones included; empty when it does not exist.
  static std::set<std::string> names(const std::filesystem::path& folder) {
    std::set<std::string> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      result.insert(entry.path().filename().string());
    }
    return result;
  }

 private:
  static std::filesystem::path makeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-media-XXXXXX");
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }

  std::filesystem::path root_;
  kf::ScopedFolderOverride appSupport_;
};

// An image of the given size encoded in `format` ("png", "jpeg", "bmp").
inline std::string imageBytes(int width, int height, const char* format = "png") {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

inline bool isPNG(const std::string& bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

// Three table words joined by hyphens.
inline bool isGeneratedName(const std::string& base) {
  int hyphens = 0;
  for (char c : base) {
    if (c == '-') {
      ++hyphens;
    } else if (c < 'a' || c > 'z') {
      return false;
    }
  }
  return hyphens == 2 && !base.starts_with('-') && !base.ends_with('-') &&
         base.find("--") == std::string::npos;
}

}  // namespace kestrow::media::testing
