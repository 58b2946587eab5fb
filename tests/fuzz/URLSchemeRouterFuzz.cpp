// Arbitrary text as a URL another program opens: only the application's own scheme, written
// exactly, gives an action; a kept reply address parses, has a scheme and passes the filter
// again; the same text always gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/automation/links/URLSchemeRouter.h"
#include "platform/base/UrlComponents.h"

namespace {

void checkReply(const std::optional<std::string>& reply) {
  if (!reply) return;
  const auto components = kf::UrlComponents::parse(*reply);
  if (!components || !components->scheme || components->scheme->empty()) std::abort();
  if (kestrow::automation::URLSchemeRouter::allowedCallbackURL(*reply) != reply) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto parsed = kestrow::automation::URLSchemeRouter::parse(url);
  if (!parsed) return 0;
  if (!url.starts_with("kestrow:")) std::abort();
  if (parsed->action.pathName().empty()) std::abort();
  checkReply(parsed->successURL);
  checkReply(parsed->errorURL);
  if (kestrow::automation::URLSchemeRouter::parse(url) != parsed) std::abort();
  return 0;
}
