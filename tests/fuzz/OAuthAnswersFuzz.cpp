// Arbitrary bytes as what sign-in reads from outside: a callback URL, a token endpoint's answer
// and a stored token item. None may crash; a token read from an answer or an item stores as
// JSON that reads back as the same token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/export/credentials/OAuthRequests.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::exporting;
  using kestrow::fuzz::check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string url = "kestrow://oauth/todoist?" + std::string(bytes);
  const OAuthCallbackItems items = callbackItems(url);
  check(!items.code || !items.code->empty(), "a code is never empty", url);
  check(!items.state || !items.state->empty(), "a state is never empty", url);
  (void)callbackItems(bytes);
  (void)isOAuthCallbackURL(bytes);
  (void)isInvalidGrantAnswer(bytes);

  const auto roundTrips = [](const OAuthTokenData& token) {
    const std::string json = token.json();
    // Text that is not UTF-8 has no JSON form; such a token is simply not stored.
    if (json.empty()) return;
    check(OAuthTokenData::fromJSON(json) == token, "a stored token reads back", json);
  };
  if (const auto token = tokenFromResponse(bytes, kf::Date{.secondsSinceReference = 1e6})) {
    roundTrips(*token);
  }
  if (const auto token = OAuthTokenData::fromJSON(bytes)) roundTrips(*token);
  return 0;
}
