/*
 * Turns a path into a value that stands for one state of one file, made of its canonical path,
 * date, size and a count of outside changes. MediaFileIdentity::of and bump both pass the path
 * through canonicalMediaPath, so different spellings of an existing file meet at one counter. The
 * counter separates states that share the same date and size.
 */
#include "app/media/MediaFileIdentity.h"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <glib.h>
#include <sys/stat.h>

#include "platform/base/Date.h"

namespace kestrow::media {

namespace {

namespace fs = std::filesystem;

// HOME as it is now (GLib's answer is fixed at its first call), else the account's folder.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) : std::string(g_get_home_dir());
}

std::string tildeExpanded(std::string_view path) {
  // Only "~" alone or before a slash is expanded; "~name/a" stays as written.
  if (path == "~") return homeFolder();
  if (path.starts_with("~/")) return homeFolder() + std::string(path.substr(1));
  return std::string(path);
}

// "." and ".." folded on the text alone, trailing separators dropped ("/a/b/" is "/a/b").
fs::path lexicallyFolded(const fs::path& path) {
  fs::path folded = path.lexically_normal();
  // lexically_normal keeps a trailing separator, so it is cut here; the size test spares the root
  // "/".
  std::string text = folded.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? fs::path(".") : fs::path(text);
}

// Resolves the links of the longest prefix that exists; the rest is appended as it stands.
fs::path linksResolved(const fs::path& path) {
  std::error_code error;
  if (fs::path real = fs::canonical(path, error); !error) return real;
  std::vector<fs::path> tail;
  fs::path prefix = path;
  // canonical needs the whole path to exist, so names are peeled off until a prefix resolves. If
  // "/l" links to "/r" and "x" is missing, "/l/x/y" collects y, then x, and becomes "/r/x/y"; the
  // names go back in reverse order.
  while (prefix.has_relative_path()) {
    tail.push_back(prefix.filename());
    prefix = prefix.parent_path();
    if (fs::path real = fs::canonical(prefix, error); !error) {
      for (auto part = tail.rbegin(); part != tail.rend(); ++part) real /= *part;
      return real;
    }
  }
  return path;
}

void mixIdentityHash(size_t& seed, size_t value) {
  // Mixing in the shifted seed makes the order of the values count; with a plain xor, two equal
  // values would cancel out.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::string canonicalMediaPath(std::string_view path) {
  // Without this, an empty path would become the current folder.
  if (path.empty()) return {};
  fs::path expanded(tildeExpanded(path));
  if (expanded.is_relative()) {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (!error) expanded = current / expanded;
  }
  return linksResolved(lexicallyFolded(expanded)).string();
}

MediaFileIdentity MediaFileIdentity::of(std::string_view path) {
  MediaFileIdentity identity{.resolvedPath = canonicalMediaPath(path)};
  struct stat attributes {};
  // On failure the date and size stay empty, and the identity still carries its path and
  // generation.
  if (::stat(identity.resolvedPath.c_str(), &attributes) == 0) {
    identity.modificationDate = kf::Date::fromTimespec(attributes.st_mtim).secondsSinceReference;
    identity.fileSize = static_cast<int64_t>(attributes.st_size);
  }
  identity.externalGeneration =
      MediaExternalGenerationStore::shared().generation(identity.resolvedPath);
  return identity;
}

std::string MediaFileIdentity::cacheKey() const {
  // The date's exact bits are used because printing it in decimal could round two close dates to
  // the same text. Without date or size, generation 2 of "/a/b.png" gives "0|-1|2|/a/b.png".
  const uint64_t dateBits = modificationDate ? std::bit_cast<uint64_t>(*modificationDate) : 0;
  return std::to_string(dateBits) + "|" + std::to_string(fileSize.value_or(-1)) + "|" +
         std::to_string(externalGeneration) + "|" + resolvedPath;
}

size_t MediaFileIdentityHash::operator()(const MediaFileIdentity& identity) const {
  size_t seed = std::hash<std::string>{}(identity.resolvedPath);
  mixIdentityHash(seed, identity.modificationDate.has_value());
  mixIdentityHash(seed, std::hash<double>{}(identity.modificationDate.value_or(0)));
  mixIdentityHash(seed, identity.fileSize.has_value());
  mixIdentityHash(seed, std::hash<int64_t>{}(identity.fileSize.value_or(0)));
  mixIdentityHash(seed, std::hash<uint64_t>{}(identity.externalGeneration));
  return seed;
}

MediaExternalGenerationStore& MediaExternalGenerationStore::shared() {
  static MediaExternalGenerationStore store;
  return store;
}

void MediaExternalGenerationStore::bump(std::string_view path) {
  // Canonicalising reads the file system, so it is done before the lock is taken.
  std::string canonical = canonicalMediaPath(path);
  std::lock_guard guard(lock_);
  ++generations_[std::move(canonical)];
}

uint64_t MediaExternalGenerationStore::generation(const std::string& canonicalPath) const {
  std::lock_guard guard(lock_);
  // find leaves the map unchanged, so asking about unknown paths does not make it grow.
  const auto found = generations_.find(canonicalPath);
  return found == generations_.end() ? 0 : found->second;
}

}  // namespace kestrow::media
