#pragma once

#include <string_view>

namespace kestrow::exporting {

// The application's Todoist OAuth client, set when the build is configured
// (KESTROW_TODOIST_CLIENT_ID, KESTROW_TODOIST_CLIENT_SECRET) and never kept in the sources;
// empty when the build has none.
[[nodiscard]] std::string_view todoistClientId();
[[nodiscard]] std::string_view todoistClientSecret();

}  // namespace kestrow::exporting
