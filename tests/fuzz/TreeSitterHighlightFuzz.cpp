// Arbitrary code through the tree-sitter highlighter: the first byte picks a grammar, the rest is
// the code (UTF-8). Every segment must lie within the code's UTF-16 length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/TreeSitterBackend.h"
#include "platform/base/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::highlighting;
  static const bool staged = [] {
    kf::overrideFolder(kf::Folder::resources, KESTROW_FUZZ_RESOURCES_DIR);
    return true;
  }();
  (void)staged;
  if (size == 0) return 0;
  const auto& ids = LanguageRegistry::registeredLanguageIDs();
  const auto& language = ids[data[0] % ids.size()];
  const kf::Text code =
      kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  for (const auto& segment : TreeSitterBackend::shared().highlight(code, Plan::tree(language))) {
    if (segment.range.location < 0 || segment.range.length < 0 ||
        segment.range.end() > static_cast<int64_t>(code.size())) {
      std::abort();
    }
  }
  return 0;
}
