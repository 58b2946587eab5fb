#pragma once

#include <optional>
#include <string>

namespace kestrow::shell {

// What the build says about the application: its identifier, versions and the crash-report
// endpoint. The build sets them with the compile definitions KESTROW_BUNDLE_VERSION,
// KESTROW_BUNDLE_BUILD and KESTROW_CRASH_REPORT_ENDPOINT; an unset value is absent, and with no
// endpoint crash reporting never starts.
struct BundleInfo {
  std::optional<std::string> identifier;
  // The marketing version ("2.1").
  std::optional<std::string> shortVersion;
  // The build number ("57").
  std::optional<std::string> version;
  std::optional<std::string> crashReportEndpoint;

  bool operator==(const BundleInfo&) const = default;

  // This build's values.
  [[nodiscard]] static const BundleInfo& main();
};

}  // namespace kestrow::shell
