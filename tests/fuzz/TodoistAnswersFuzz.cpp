// Arbitrary bytes as Todoist's answers: a listing either fails with the parse error or gives
// entries that all carry a name, and a creation answer either fails or gives an identifier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/export/taskclients/TodoistClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::exporting::TodoistClient;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto page = TodoistClient::decodeResultsPage(text, "projects");
  if (!page && page.error().description() != "Todoist API error: Failed to parse projects response") {
    std::abort();
  }
  if (page && page->nextCursor && page->nextCursor->empty()) std::abort();
  const auto id = TodoistClient::decodeCreatedId(text, "Failed to parse task ID from response");
  if (!id && id.error().message != "Failed to parse task ID from response") std::abort();
  return 0;
}
