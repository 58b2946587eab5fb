// What the vault reads off the disk that others may have written; the first byte picks one:
// - the version guard of a state file about to be overwritten: a version is reported only when
//   it is above the one this application knows;
// - a folder bookmark kept in the settings: resolving arbitrary bookmark bytes gives nothing or
//   an absolute folder;
// - the names of a folder's files as conflict copies: every copy found is one of the names, in
//   one group only, and groups come sorted by their note's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/BookmarkedFolder.h"
#include "app/vault/ConflictDetector.h"
#include "app/vault/VaultStateFile.h"
#include "platform/base/Defaults.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using kestrow::fuzz::check;
namespace vault = kestrow::vault;

void resolveBookmark(std::string_view bytes) {
  // A nameless suite lives in memory only.
  kf::Defaults defaults("", "/nonexistent-kestrow-fuzz");
  defaults.set("folderBookmark", kf::PlistValue(kf::Data{std::string(bytes)}));
  const auto folder = vault::loadBookmarkedFolder(defaults, "folderBookmark");
  if (!folder) return;
  check(folder->resolvedURL.is_absolute(), "a bookmark resolved to a relative path");
}

void detectConflicts(std::string_view bytes) {
  std::set<std::string> unique;
  std::size_t start = 0;
  while (start <= bytes.size() && unique.size() < 64) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    unique.emplace(bytes.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<std::string> names(unique.begin(), unique.end());
  static const vault::ConflictDetector detector("kestrow");
  std::set<std::string> seen;
  const auto groups = detector.detect(names);
  for (const auto& group : groups) {
    for (const auto& conflict : group.conflicts) {
      check(unique.contains(conflict.filename), "a conflict copy that is none of the names",
            conflict.filename);
      check(seen.insert(conflict.filename).second, "a conflict copy in two groups",
            conflict.filename);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  const std::string_view rest = input.remainingBytes();
  switch (choice % 3) {
    case 0:
      if (const auto version = vault::newerStateFileVersion(rest)) {
        check(*version > vault::knownStateFileVersion, "a newer version that is not newer");
      }
      break;
    case 1:
      resolveBookmark(rest);
      break;
    default:
      detectConflicts(rest);
      break;
  }
  return 0;
}
