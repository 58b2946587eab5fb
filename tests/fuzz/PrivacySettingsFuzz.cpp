// Arbitrary bytes as the stored privacy snapshots and as report text to scrub. A snapshot that
// decodes encodes to text that decodes to the same value; a truncated text keeps at most 256
// bytes before its ellipsis; scrubbing a scrubbed text changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/shell/AutomationPolicy.h"
#include "app/shell/BackgroundNetworkPolicy.h"
#include "app/shell/DiagnosticsScrubbing.h"

namespace {

template <class Snapshot>
void checkRoundTrip(const std::string& bytes) {
  const auto decoded = Snapshot::decode(bytes);
  if (!decoded) return;
  const auto encoded = decoded->encode();
  if (!encoded || Snapshot::decode(*encoded) != decoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace Scrub = kestrow::shell::DiagnosticsScrubbing;
  const std::string input(reinterpret_cast<const char*>(data), size);
  checkRoundTrip<kestrow::shell::NetworkPrivacySnapshot>(input);
  checkRoundTrip<kestrow::shell::AutomationSnapshot>(input);

  const Scrub::Paths paths{.container = "/home/u/.var/app/com.norv.Kestrow",
                           .support = "/home/u/.local/share/Kestrow"};
  const std::string truncated = Scrub::truncate(input);
  if (truncated.size() > Scrub::maxTextBytes + 3) std::abort();
  const std::string once = Scrub::redact(truncated, paths);
  if (Scrub::redact(once, paths) != once) std::abort();
  return 0;
}
