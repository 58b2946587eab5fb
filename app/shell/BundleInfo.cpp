/*
 * Turns the compile definitions into one constant record, built on first use and shared by
 * reference from then on.
 */
#include "app/shell/BundleInfo.h"

#include <string_view>

// Build settings: empty unless the build defines them.
#ifndef KESTROW_BUNDLE_VERSION
#define KESTROW_BUNDLE_VERSION ""
#endif
#ifndef KESTROW_BUNDLE_BUILD
#define KESTROW_BUNDLE_BUILD ""
#endif
#ifndef KESTROW_CRASH_REPORT_ENDPOINT
#define KESTROW_CRASH_REPORT_ENDPOINT ""
#endif

namespace kestrow::shell {
namespace {

// An empty definition becomes an absent value, so a caller tests for presence and supplies its own
// fallback, as releaseName does with "0.0.0" and "0".
std::optional<std::string> setting(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

const BundleInfo& BundleInfo::main() {
  static const BundleInfo info{.identifier = "com.norv.Kestrow",
                               .shortVersion = setting(KESTROW_BUNDLE_VERSION),
                               .version = setting(KESTROW_BUNDLE_BUILD),
                               .crashReportEndpoint = setting(KESTROW_CRASH_REPORT_ENDPOINT)};
  return info;
}

}  // namespace kestrow::shell
