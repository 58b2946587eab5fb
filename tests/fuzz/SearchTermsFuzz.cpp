// Arbitrary bytes as the words typed into the desktop search (terms separated by NUL bytes):
// the full-text query made of them is always accepted by the index's query parser, so no term
// can change the query's structure or make the search fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "app/automation/SearchTerms.h"

namespace {

sqlite3* index() {
  static sqlite3* db = [] {
    sqlite3* opened = nullptr;
    if (sqlite3_open(":memory:", &opened) != SQLITE_OK ||
        sqlite3_exec(opened,
                     "CREATE VIRTUAL TABLE items USING fts5(title, text);"
                     "INSERT INTO items VALUES ('Plan', 'buy milk');",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::abort();
    }
    return opened;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> terms;
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = std::min(input.find('\0', start), input.size());
    terms.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::optional<std::string> query = kestrow::automation::ftsMatchExpression(terms);
  if (!query) return 0;
  if (query->empty() || query->front() != '"') std::abort();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(index(), "SELECT rowid FROM items WHERE items MATCH ?1", -1, &statement,
                         nullptr) != SQLITE_OK) {
    std::abort();
  }
  sqlite3_bind_text(statement, 1, query->data(), static_cast<int>(query->size()), SQLITE_STATIC);
  int status = SQLITE_ROW;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (status != SQLITE_DONE) std::abort();
  sqlite3_finalize(statement);
  return 0;
}
