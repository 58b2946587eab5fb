#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"

namespace kf {
class Defaults;
}
namespace kestrow::rendered {
struct CopySourceContext;
}

// The settings every copy text is built under, read from the application's settings store at
// each call so that a change applies to the next copy. Main thread.
namespace kestrow::clipboard {

using Projection = editor::assist::AppFindReplaceResolver::Projection;
using ResolveOptions = editor::assist::AppFindReplaceResolver::Options;

// The store copies read: the application's settings store.
[[nodiscard]] const kf::Defaults& copySettingsStore();

// The prefix mapping stored under "prefixMapping", else the default mapping.
[[nodiscard]] markup::PrefixMapping loadStoredPrefixMapping();

// The resolution options of a copy: typography ("smartTypography", true when absent), the
// shared locale settings, "inlineFormattingDisabled" (true when absent: a copy writes inline
// markers as plain characters unless the user turned formatting on), the stored prefix mapping,
// the locked prefixes, "multiLineBlocksDisabled", "allowRemoteMedia" (true when absent), no
// footnote ordinals, no timer clock.
[[nodiscard]] ResolveOptions copyResolveOptions(
    const std::optional<std::filesystem::path>& vaultURL = std::nullopt,
    Projection projection = Projection::renderedRow);

// What the native-markup writers take: the find directives, the stored prefix mapping and the
// copy's resolution options.
[[nodiscard]] rendered::CopySourceContext copyMarkupContext(
    std::vector<markup::FindDirective> findDirectives);

// While one lives, the prefix mapping and the rendered-row options without a vault are read
// once and reused: a copy of a whole section or note then reads the store once, not once per
// item. The settings cannot change during one synchronous copy on the main thread, so the text
// is the same. Scopes nest; the outermost one owns the readings. Main thread.
class CopySettingsScope {
 public:
  CopySettingsScope();
  ~CopySettingsScope();
  CopySettingsScope(const CopySettingsScope&) = delete;
  CopySettingsScope& operator=(const CopySettingsScope&) = delete;

 private:
  bool owns_ = false;
};

}  // namespace kestrow::clipboard
