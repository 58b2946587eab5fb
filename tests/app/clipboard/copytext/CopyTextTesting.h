#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::clipboard::test {

using rendered::test::ItemSpec;
using rendered::test::loadNote;
using rendered::test::makeItem;

// The settings store the copies read, in a folder of its own, with typography off (so expected
// texts keep straight quotes) and every other key absent.
class CopySettings {
 public:
  CopySettings() {
    static const bool placed = [] {
      char pattern[] = "/tmp/kestrow-copytext-XXXXXX";
      const char* folder = mkdtemp(pattern);
      if (folder != nullptr) kf::Defaults::setStorageFolder(folder);
      return true;
    }();
    (void)placed;
    for (const char* key : keys) store().remove(key);
    store().set("smartTypography", false);
  }
  ~CopySettings() {
    for (const char* key : keys) store().remove(key);
  }
  CopySettings(const CopySettings&) = delete;
  CopySettings& operator=(const CopySettings&) = delete;

  static kf::Defaults& store() { return shortcuts::appUserDefaults(); }

 private:
  static constexpr const char* keys[] = {"smartTypography", "inlineFormattingDisabled",
                                         "prefixMapping",   "calloutDefinitions",
                                         "disabledPrefixes", "multiLineBlocksDisabled"};
};

inline std::string utf8(const kf::Text& text) { return kf::toUtf8(text); }

// The chunks of every group of a rendered note, in order.
inline std::vector<rendered::ChunkValue> chunksOf(const rendered::test::LoadedNote& note) {
  std::vector<rendered::ChunkValue> chunks;
  for (const auto& section : note.instance->sections.get()) {
    for (const auto& group : section->categoryGroups()) {
      for (const auto& chunk : group->chunkNodes()) chunks.push_back(chunk);
    }
  }
  return chunks;
}

}  // namespace kestrow::clipboard::test
