#pragma once

#include <optional>

#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

struct ExportDestination;

// The sentence under a destination's name saying where an export goes ("Sends tasks to your
// Todoist Inbox"). `resolvedPath` is the chosen folder as the setup screen shows it, when it
// resolved; `date` names the daily note (normally now). Fixed English.
[[nodiscard]] kf::Text summary(const ExportDestination& destination,
                               const std::optional<kf::Text>& resolvedPath, kf::Date date,
                               const kf::Calendar& calendar = kf::Calendar::gregorian());

// "the vault \"Work\"", or "your last-opened vault" when no vault is named.
[[nodiscard]] kf::Text vaultPhrase(const ExportDestination& destination);

// ", including images" when media go along and a media or vault folder is granted; else empty.
[[nodiscard]] kf::Text mediaSuffix(const ExportDestination& destination);

// The page title a Notion link carries in its last path component ("Meeting-Notes-" and the
// 32-digit page id give "Meeting Notes"); nothing when it carries none.
[[nodiscard]] std::optional<kf::Text> notionPageTitle(kf::TextView link);

}  // namespace kestrow::exporting
