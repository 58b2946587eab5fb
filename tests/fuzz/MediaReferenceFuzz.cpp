// Arbitrary note text as a media reference through the reference readers. Invariants: a name
// that passes the bare-name safety test resolves to a path inside a search folder or one of
// their roots (never elsewhere); a relative path under the media roots is never absolute and
// never climbs out; unescaping never makes a text longer; the classifier never calls a text
// that is not a local path anything but portable or unresolvable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "app/media/MediaFiles.h"
#include "app/media/MediaReferenceNormalizer.h"
#include "platform/base/Paths.h"

namespace {

namespace fs = std::filesystem;
namespace N = kestrow::media::MediaReferenceNormalizer;

void check(bool holds) {
  if (!holds) std::abort();
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    // Folders that do not exist: nothing is read from or written to the real ones.
    kf::overrideFolder(kf::Folder::applicationSupport,
                       fs::path("/nonexistent-kestrow-fuzz/Kestrow"));
    return true;
  }();
  (void)configured;
  const std::string reference(reinterpret_cast<const char*>(data), size);
  const fs::path vault("/nonexistent-kestrow-fuzz/vault");

  check(kestrow::media::unescapeBackslashes(reference).size() <= reference.size());

  if (kestrow::media::isSafeBareMediaName(reference)) {
    const std::string resolved = kestrow::media::resolveMediaPath(reference, vault);
    bool inside = false;
    for (const fs::path& folder : kestrow::media::mediaSearchDirectories(vault)) {
      inside = inside || startsWith(resolved, folder.string() + "/") ||
               startsWith(resolved, folder.parent_path().string() + "/");
    }
    check(inside);
    check(fs::path(resolved).lexically_normal().string().find("/nonexistent-kestrow-fuzz/") == 0);
  }

  const std::vector<fs::path> roots{vault / "kestrow-media"};
  if (auto local = kestrow::media::localPathFromMediaReference(reference)) {
    if (auto relative = kestrow::media::relativePathUnderMediaRoots(*local, roots)) {
      check(!relative->empty() && relative->front() != '/');
      for (const fs::path& component : fs::path(*relative)) check(component != "..");
    }
  } else {
    const N::Classification kind = N::classify(reference, roots);
    check(std::holds_alternative<N::Portable>(kind) ||
          std::holds_alternative<N::Unresolvable>(kind));
  }
  return 0;
}
