// The media names a note refers to, as the orphaned-media clean-up reads them from any note text
// (read as UTF-8 leniently, or as raw UTF-16 with lone surrogates). Beyond not failing:
// - every name is a safe bare name (the clean-up never considers another file);
// - the text is never passed over by the scan's quick test for a name it refers to, so the
//   clean-up never takes a file another note uses for unused.
//
// Input: a flags byte (bit 0: UTF-16 input), then the text.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app/media/MediaFiles.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "core/document/DocumentNode.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/TreeTesting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), (flags & 1) != 0);
  const auto document = kestrow::document::testing::build(text);
  for (const std::string& name : kestrow::media::mediaNamesReferencedBy(*document)) {
    check(kestrow::media::isSafeBareMediaName(name), "an unsafe name is a candidate");
    std::string shown;
    for (const unsigned char c : name) shown += std::to_string(c) + " ";
    check(kestrow::media::textMayReferToMediaNames(text, {name}),
          "the quick test passes over a note that refers to the name", shown);
  }
  return 0;
}
