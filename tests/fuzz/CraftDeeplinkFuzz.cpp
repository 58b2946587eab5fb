// Arbitrary bytes as the deeplink typed into a Craft destination's setup: the reading names a
// non-empty space, and a folder only when one is named; the text it came from is a URL with that
// space among its query items.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/export/settings/ExportServiceSetupModel.h"
#include "platform/base/Text.h"
#include "platform/base/UrlComponents.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!kf::isValidUtf8(bytes)) return 0;
  const kf::Text text = kf::toUtf16(bytes);
  const auto link = kestrow::exporting::readCraftDeeplink(text);
  if (!link) return 0;
  check(!link->spaceId.empty(), "the space is named", bytes);
  check(!link->folderId || !link->folderId->empty(), "a folder is named or absent", bytes);
  const auto url = kf::UrlComponents::parse(kf::TextView(text));
  check(url.has_value(), "a deeplink is a URL", bytes);
  check(url->queryValue("spaceId") == link->spaceId, "the space is the first spaceId", bytes);
  return 0;
}
