#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/SpotlightIndexing.h"
#include "platform/base/Exec.h"

namespace kestrow::automation {

// The desktop search index of the notes: an SQLite database with a full-text (FTS5) table, one
// row per item (identifier, domain, title, description, text, keywords, authors, due date).
// Every statement runs on the index's one worker thread, which alone holds the connection, in
// the order the calls were made; every value is a bound parameter. A file that is not a usable
// database is replaced by an empty one (the index is rebuilt from the notes). Calls are made
// on the main thread.
class SqliteSearchIndex final : public SearchableIndex {
 public:
  // What the desktop search shows of one result.
  struct ResultMeta {
    std::string identifier;
    std::string title;
    std::optional<std::string> description;
    bool operator==(const ResultMeta&) const = default;
  };
  template <class T>
  using Answer = kf::Expected<T, std::string>;

  static constexpr std::string_view fileName = "search-index.sqlite";
  // The database in the application's data folder.
  [[nodiscard]] static std::filesystem::path defaultPath();

  // The program's one index, at `defaultPath` (made on first use).
  [[nodiscard]] static const std::shared_ptr<SqliteSearchIndex>& application();

  // Nothing is opened before the first call.
  explicit SqliteSearchIndex(std::filesystem::path path);
  ~SqliteSearchIndex() override;
  SqliteSearchIndex(const SqliteSearchIndex&) = delete;
  SqliteSearchIndex& operator=(const SqliteSearchIndex&) = delete;

  // Called on the main thread each time the database had to be made anew (no file was there,
  // or the file failed its check and was set aside), so its items can be supplied again.
  void setMadeAnewHandler(std::function<void()> handler);

  [[nodiscard]] kf::Task<Result> indexSearchableItems(std::vector<SpotlightItem> items) override;
  [[nodiscard]] kf::Task<Result> deleteSearchableItems(
      std::vector<std::string> identifiers) override;
  [[nodiscard]] kf::Task<Result> deleteSearchableItemsInDomains(
      std::vector<std::string> domains) override;
  [[nodiscard]] kf::Task<Result> replaceSearchableItemsInDomains(
      std::vector<std::string> domains, std::vector<SpotlightItem> items) override;

  // The identifiers of the items matching every word of `terms` (as prefixes), best first, at
  // most `limit`; none for terms without a word.
  [[nodiscard]] kf::Task<Answer<std::vector<std::string>>> search(std::vector<std::string> terms,
                                                                  int64_t limit);
  // The title and description of each known identifier, in the order asked.
  [[nodiscard]] kf::Task<Answer<std::vector<ResultMeta>>> resultMetas(
      std::vector<std::string> identifiers);
  // The bytes of database pages the connection holds while no call is running (0 before the
  // first call): each call gives back what it read once it is done.
  [[nodiscard]] kf::Task<Answer<int64_t>> heldCacheBytes();

  // The worker's connection; only ever used on the worker.
  struct Database;

 private:
  std::shared_ptr<Database> database_;
  // Declared last: its destructor finishes the submitted statements first.
  std::unique_ptr<kf::Executor> worker_;
};

}  // namespace kestrow::automation
