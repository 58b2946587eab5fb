// Arbitrary answers of the Notion and Craft services: database schemas, error bodies and
// messages, "Retry-After" values and pasted page links are read without fault, and what comes
// out keeps its promises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/export/clients/CraftAPIExport.h"
#include "app/export/clients/NotionClient.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::exporting::NotionClient;
  using kestrow::fuzz::check;
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto schema = NotionClient::parseDatabaseSchema(text)) {
    if (schema->titlePropertyName) {
      bool found = false;
      for (const auto& property : schema->properties) {
        found = found || (property.type == u"title" && property.name == *schema->titlePropertyName);
      }
      check(found, "the title column is one of the columns", text);
    }
  }
  (void)NotionClient::errorMessage(text, "Status 400");
  if (auto mismatch = NotionClient::parsePropertyTypeMismatch(text)) {
    check(!mismatch->first.empty() && !mismatch->second.empty(),
          "a mismatch names a column and a type", text);
  }
  if (auto wait = NotionClient::retryAfterSeconds(text)) {
    check(*wait >= 0 && *wait <= 60, "a wait lies between 0 and 60 seconds", text);
  }
  if (auto id = NotionClient::extractPageID(text)) {
    check(id->size() == 36 && (*id)[8] == '-' && (*id)[23] == '-', "an identifier is dashed", *id);
  }
  (void)NotionClient::iconObject(text);
  (void)NotionClient::coverObject(text);
  (void)kestrow::exporting::uploadMIMEType(text);
  return 0;
}
