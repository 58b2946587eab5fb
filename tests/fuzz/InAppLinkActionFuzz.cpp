// Arbitrary text as a link clicked inside the application: only an open address of the
// application's own scheme gives an action, always an open with a non-empty name and, when it
// has one, a non-empty heading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include <glib.h>

#include "app/automation/links/InAppLinkAction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto action = kestrow::automation::InAppLinkAction::parse(url);
  if (!action) return 0;
  const auto* open = std::get_if<kestrow::automation::InAppLinkAction::OpenNote>(&action->value);
  if (open == nullptr || open->vaultPath.empty()) std::abort();
  if (open->fragment && open->fragment->empty()) std::abort();
  if (url.size() < 8 || g_ascii_strncasecmp(url.data(), "kestrow:", 8) != 0) std::abort();
  // The same text always gives the same answer.
  if (kestrow::automation::InAppLinkAction::parse(url) != action) std::abort();
  return 0;
}
