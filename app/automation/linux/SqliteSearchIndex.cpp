/*
 * Stores searchable items in an SQLite file with a full-text table beside them, and answers ranked
 * searches and lookups of titles and descriptions. Each index operation packs its work into a
 * lambda and awaits it on the index's own worker, so the connection is used by one job at a time
 * and needs no lock. The first job that needs the file opens it, replacing one that is unusable.
 * Writes run inside a transaction, and only the handler for a newly made file is shared between
 * threads under a mutex.
 */
#include "app/automation/linux/SqliteSearchIndex.h"

#include <functional>
#include <mutex>
#include <utility>

#include <sqlite3.h>

#include "app/automation/SearchTerms.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"

namespace kestrow::automation {

namespace {

// items_fts keeps only the word index and reads its columns from items by rowid, so the triggers
// must keep the two in step. The 'delete' command needs the exact old values to take a row's words
// out. There is no update trigger: a row is changed by deleting and inserting it, as the write
// calls do. IF NOT EXISTS lets the text run at every open.
constexpr const char* schemaSQL =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS items("
    "  rowid INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, domain TEXT NOT NULL,"
    "  title TEXT NOT NULL, description TEXT, text TEXT, keywords TEXT, authors TEXT, due REAL);"
    "CREATE INDEX IF NOT EXISTS items_domain ON items(domain);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS items_fts USING fts5("
    "  title, description, text, keywords, authors, content='items', content_rowid='rowid',"
    "  tokenize='unicode61 remove_diacritics 2');"
    "CREATE TRIGGER IF NOT EXISTS items_inserted AFTER INSERT ON items BEGIN"
    "  INSERT INTO items_fts(rowid, title, description, text, keywords, authors)"
    "  VALUES (new.rowid, new.title, new.description, new.text, new.keywords, new.authors);"
    "END;"
    "CREATE TRIGGER IF NOT EXISTS items_deleted AFTER DELETE ON items BEGIN"
    "  INSERT INTO items_fts(items_fts, rowid, title, description, text, keywords, authors)"
    "  VALUES ('delete', old.rowid, old.title, old.description, old.text, old.keywords,"
    "          old.authors);"
    "END;";

// One prepared statement, finalized with its scope.
class Statement {
 public:
  // When preparing fails, stmt_ stays null, which sqlite3_finalize accepts; check ok() before
  // binding or stepping.
  Statement(sqlite3* db, const char* sql) {
    status_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] bool ok() const { return status_ == SQLITE_OK; }
  // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because callers bind
  // temporaries such as a converted title. Indexes count from 1 here but from 0 in column().
  void bindText(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // Null stays distinct from "", so a missing description comes back from column() as no value.
  void bindOptionalText(int index, const std::optional<std::string>& text) {
    if (text) {
      bindText(index, *text);
    } else {
      sqlite3_bind_null(stmt_, index);
    }
  }
  void bindInteger(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void bindOptionalReal(int index, std::optional<double> value) {
    if (value) {
      sqlite3_bind_double(stmt_, index, *value);
    } else {
      sqlite3_bind_null(stmt_, index);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return sqlite3_step(stmt_); }
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so loops call
  // this before the next round.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // The text is fetched before its length, because sqlite3_column_bytes then counts the UTF-8
  // form. It is copied because the pointer lasts only until the next step or reset.
  [[nodiscard]] std::optional<std::string> column(int index) const {
    const auto* text = sqlite3_column_text(stmt_, index);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int status_ = SQLITE_ERROR;
};

// Hands the connection's cached pages back when the work it guards is done. The connection
// keeps up to 2 MB of database pages between statements (SQLite's default cache), filled by a
// rebuild of the index, a write of a long note's text or a search, and then held while the
// index sits idle, which is nearly always: the next call reads the pages it needs from the file
// again, on the index's worker. Declared before the work's statements, so it runs once they are
// finalized.
class CacheRelease {
 public:
  explicit CacheRelease(sqlite3* db) : db_(db) {}
  ~CacheRelease() { sqlite3_db_release_memory(db_); }
  CacheRelease(const CacheRelease&) = delete;
  CacheRelease& operator=(const CacheRelease&) = delete;

 private:
  sqlite3* db_;
};

std::optional<std::string> utf8(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return kf::toUtf8(*text);
}

// "tax" and "2024" become "tax\n2024"; the tokenizer splits at the line break, so neighbouring
// values stay separate words. An empty list gives "", no list gives null.
std::optional<std::string> joinedUtf8(const std::optional<std::vector<kf::Text>>& values) {
  if (!values) return std::nullopt;
  std::string joined;
  for (const kf::Text& value : *values) {
    if (!joined.empty()) joined += '\n';
    joined += kf::toUtf8(value);
  }
  return joined;
}

}  // namespace

// The connection and its file. Jobs share ownership of it, so a job still running keeps it alive
// after the index object is gone. Apart from the handler and its mutex, its state belongs to the
// worker once work has begun.
struct SqliteSearchIndex::Database {
  std::filesystem::path path;
  sqlite3* db = nullptr;
  // Told on the main thread each time the file had to be made anew.
  std::mutex madeAnewMutex;
  std::function<void()> madeAnew;

  ~Database() { close(); }

  void close() {
    if (db != nullptr) sqlite3_close_v2(db);
    // Null marks the file as not open, which makes the next open() try again.
    db = nullptr;
  }

  [[nodiscard]] std::string lastError() const {
    return db != nullptr ? std::string(sqlite3_errmsg(db)) : std::string("no database");
  }

  // May leave db set on failure, since SQLite usually hands out a handle even then, for its error
  // message; the caller has to close() before another try.
  kf::Expected<void, std::string> openOnce() {
    int status = SQLITE_OK;
    std::error_code ignored;
    // A failure here is ignored because opening the file then fails and reports it.
    std::filesystem::create_directories(path.parent_path(), ignored);
    status =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) return kf::unexpected(lastError());
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // Opening does not yet read the file, so one that is no database first shows itself in this
    // check, before the schema is applied.
    if (!passesQuickCheck()) return kf::unexpected(std::string("the index file is damaged"));
    if (sqlite3_exec(db, schemaSQL, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return kf::unexpected(lastError());
    }
    return {};
  }

  // SQLite answers a single row "ok" for a sound file and rows describing problems otherwise, so
  // the first row decides. A new, empty file passes.
  [[nodiscard]] bool passesQuickCheck() const {
    Statement check(db, "PRAGMA quick_check");
    if (!check.ok() || check.step() != SQLITE_ROW) return false;
    return check.column(0) == std::optional<std::string>("ok");
  }

  // Opens the file on first use; a file that is not a usable index is set aside for a new one.
  // A file made anew (none was there, or it was set aside) is announced.
  kf::Expected<void, std::string> open() {
    if (db != nullptr) return {};
    std::error_code ignored;
    // Asked before openOnce, which creates the file and would make the answer always true.
    const bool existed = std::filesystem::exists(path, ignored);
    auto opened = openOnce();
    if (!opened) {
      // The handle is closed before the rename, so the second try starts with a new connection on
      // the original path. A file "x.db" becomes "x.db.unreadable", replacing an earlier one; if
      // the rename fails, the second try decides.
      close();
      std::filesystem::rename(path, path.string() + ".unreadable", ignored);
      opened = openOnce();
      if (!opened) {
        close();
        return opened;
      }
    } else if (existed) {
      // Only a file that was there and opened at the first try returns without the announcement.
      return opened;
    }
    announceMadeAnew();
    return opened;
  }

  // Runs on the worker. The handler is copied under the lock and called later on the main thread
  // without it, so it may itself set another handler.
  void announceMadeAnew() {
    std::function<void()> handler;
    {
      const std::lock_guard lock(madeAnewMutex);
      handler = madeAnew;
    }
    if (!handler) return;
    kf::spawnMain([handler]() -> kf::Task<void> {
      handler();
      co_return;
    });
  }

  // Runs `body` inside one transaction, committed only when it succeeds.
  template <class Body>
  kf::Expected<void, std::string> transaction(Body body) {
    // Opening comes first because the cache release and BEGIN need the connection.
    if (auto opened = open(); !opened) return opened;
    const CacheRelease release(db);
    // IMMEDIATE takes the write lock now, so a busy database is reported before the body has done
    // any work.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return kf::unexpected(lastError());
    }
    if (!body()) {
      // The message is read before ROLLBACK, which would overwrite it.
      std::string error = lastError();
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return kf::unexpected(std::move(error));
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::string error = lastError();
      // A COMMIT that fails, as when the database is busy, can leave the transaction open, and the
      // next BEGIN would then be refused.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return kf::unexpected(std::move(error));
    }
    return {};
  }

  // An identifier without a row still ends in SQLITE_DONE, so deleting unknown items succeeds.
  // Must run inside transaction(), which undoes the earlier deletions on false.
  bool deleteIdentifiers(const std::vector<std::string>& identifiers) {
    Statement remove(db, "DELETE FROM items WHERE id = ?1");
    if (!remove.ok()) return false;
    for (const std::string& identifier : identifiers) {
      remove.bindText(1, identifier);
      if (remove.step() != SQLITE_DONE) return false;
      remove.reset();
    }
    return true;
  }

  // Domains match by equality: deleting "notes" leaves items in "notes.old".
  bool deleteDomains(const std::vector<std::string>& domains) {
    Statement remove(db, "DELETE FROM items WHERE domain = ?1");
    if (!remove.ok()) return false;
    for (const std::string& domain : domains) {
      remove.bindText(1, domain);
      if (remove.step() != SQLITE_DONE) return false;
      remove.reset();
    }
    return true;
  }

  // A plain INSERT, so rows with the same identifiers must be deleted first. An identifier that
  // occurs twice in `items` breaks the UNIQUE rule and the whole transaction is rolled back.
  bool insertItems(const std::vector<SpotlightItem>& items) {
    Statement insert(db,
                     "INSERT INTO items(id, domain, title, description, text, keywords, authors,"
                     " due) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!insert.ok()) return false;
    for (const SpotlightItem& item : items) {
      const interchange::SpotlightAttributes& attributes = item.attributes;
      insert.bindText(1, item.uniqueIdentifier);
      insert.bindText(2, item.domainIdentifier);
      insert.bindText(3, kf::toUtf8(attributes.title));
      insert.bindOptionalText(4, utf8(attributes.description));
      insert.bindOptionalText(5, utf8(attributes.textContent));
      insert.bindOptionalText(6, joinedUtf8(attributes.keywords));
      insert.bindOptionalText(7, joinedUtf8(attributes.authors));
      insert.bindOptionalReal(
          8, attributes.dueDate ? std::optional(attributes.dueDate->unixTime()) : std::nullopt);
      if (insert.step() != SQLITE_DONE) return false;
      insert.reset();
    }
    return true;
  }
};

std::filesystem::path SqliteSearchIndex::defaultPath() {
  return kf::applicationSupportFolder() / fileName;
}

// Made at the first call and shared by the whole process, so its users go through one connection
// and one worker.
const std::shared_ptr<SqliteSearchIndex>& SqliteSearchIndex::application() {
  static const auto index = std::make_shared<SqliteSearchIndex>(defaultPath());
  return index;
}

// Only notes the path; the file is not touched until the first job that needs it.
SqliteSearchIndex::SqliteSearchIndex(std::filesystem::path path)
    : database_(std::make_shared<Database>()), worker_(std::make_unique<kf::Executor>(1)) {
  database_->path = std::move(path);
}

SqliteSearchIndex::~SqliteSearchIndex() = default;

// Locked because the worker reads the handler. It hears only of files made after it is set, so it
// should be set before the first operation.
void SqliteSearchIndex::setMadeAnewHandler(std::function<void()> handler) {
  const std::lock_guard lock(database_->madeAnewMutex);
  database_->madeAnew = std::move(handler);
}

// Each call names its callable: g++ 12 destroys a lambda temporary of a co_await expression
// twice.
kf::Task<SearchableIndex::Result> SqliteSearchIndex::indexSearchableItems(
    std::vector<SpotlightItem> items) {
  // Captures the shared database rather than `this`, so the job does not depend on the index
  // object.
  auto work = [database = database_, items = std::move(items)]() -> Result {
    std::vector<std::string> identifiers;
    identifiers.reserve(items.size());
    for (const SpotlightItem& item : items) identifiers.push_back(item.uniqueIdentifier);
    // Deleting first turns the insert into a replacement, and the && skips the insert when a
    // deletion fails, which rolls everything back.
    return database->transaction(
        [&] { return database->deleteIdentifiers(identifiers) && database->insertItems(items); });
  };
  Result result =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return result;
}

kf::Task<SearchableIndex::Result> SqliteSearchIndex::deleteSearchableItems(
    std::vector<std::string> identifiers) {
  auto work = [database = database_, identifiers = std::move(identifiers)]() -> Result {
    return database->transaction([&] { return database->deleteIdentifiers(identifiers); });
  };
  Result result =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return result;
}

kf::Task<SearchableIndex::Result> SqliteSearchIndex::deleteSearchableItemsInDomains(
    std::vector<std::string> domains) {
  auto work = [database = database_, domains = std::move(domains)]() -> Result {
    return database->transaction([&] { return database->deleteDomains(domains); });
  };
  Result result =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return result;
}

// One transaction covers the removal and the new items, so another connection sees the old set or
// the new one, not an emptied domain. With no items the domains are simply cleared.
kf::Task<SearchableIndex::Result> SqliteSearchIndex::replaceSearchableItemsInDomains(
    std::vector<std::string> domains, std::vector<SpotlightItem> items) {
  auto work = [database = database_, domains = std::move(domains),
               items = std::move(items)]() -> Result {
    std::vector<std::string> identifiers;
    identifiers.reserve(items.size());
    for (const SpotlightItem& item : items) identifiers.push_back(item.uniqueIdentifier);
    // An item may move in from another domain: its identifier is removed wherever it is.
    return database->transaction([&] {
      // If "a" is stored in domain X and now arrives for Y, clearing Y leaves the old row; without
      // the deletion by identifier the insert would fail on the UNIQUE id.
      return database->deleteDomains(domains) && database->deleteIdentifiers(identifiers) &&
             database->insertItems(items);
    });
  };
  Result result =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return result;
}

kf::Task<SqliteSearchIndex::Answer<std::vector<std::string>>> SqliteSearchIndex::search(
    std::vector<std::string> terms, int64_t limit) {
  const std::optional<std::string> match = ftsMatchExpression(terms);
  // Nothing to match means no results, without opening the file. The limit is checked because
  // SQLite takes a negative LIMIT as no limit at all.
  if (!match || limit <= 0) co_return std::vector<std::string>();
  auto work = [database = database_, match = *match, limit]() -> Answer<std::vector<std::string>> {
    if (auto opened = database->open(); !opened) return kf::unexpected(opened.error());
    const CacheRelease release(database->db);
    // The join fetches the id, which the full-text table does not hold. FTS5's rank is lower for
    // better matches, so ascending order puts the best first.
    Statement query(database->db,
                    "SELECT items.id FROM items_fts JOIN items ON items.rowid = items_fts.rowid"
                    " WHERE items_fts MATCH ?1 ORDER BY items_fts.rank LIMIT ?2");
    if (!query.ok()) return kf::unexpected(database->lastError());
    query.bindText(1, match);
    query.bindInteger(2, limit);
    std::vector<std::string> identifiers;
    int status = SQLITE_ROW;
    while ((status = query.step()) == SQLITE_ROW) {
      if (auto identifier = query.column(0)) identifiers.push_back(std::move(*identifier));
    }
    // The loop also stops on an error; only SQLITE_DONE means the list is complete.
    if (status != SQLITE_DONE) return kf::unexpected(database->lastError());
    return identifiers;
  };
  Answer<std::vector<std::string>> found =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return found;
}

// Metas follow the order asked for and skip identifiers without a row: for "a", "x", "b" with "x"
// deleted since the search, the answer holds "a" and "b".
kf::Task<SqliteSearchIndex::Answer<std::vector<SqliteSearchIndex::ResultMeta>>>
SqliteSearchIndex::resultMetas(std::vector<std::string> identifiers) {
  auto work = [database = database_,
               identifiers = std::move(identifiers)]() -> Answer<std::vector<ResultMeta>> {
    if (auto opened = database->open(); !opened) return kf::unexpected(opened.error());
    const CacheRelease release(database->db);
    Statement query(database->db, "SELECT title, description FROM items WHERE id = ?1");
    if (!query.ok()) return kf::unexpected(database->lastError());
    std::vector<ResultMeta> metas;
    for (const std::string& identifier : identifiers) {
      query.bindText(1, identifier);
      const int status = query.step();
      if (status == SQLITE_ROW) {
        metas.push_back(ResultMeta{.identifier = identifier,
                                   .title = query.column(0).value_or(std::string()),
                                   .description = query.column(1)});
      } else if (status != SQLITE_DONE) {
        return kf::unexpected(database->lastError());
      }
      // The columns have been copied by now, so the statement can be reset for the next
      // identifier.
      query.reset();
    }
    return metas;
  };
  Answer<std::vector<ResultMeta>> metas =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return metas;
}

// Goes through the worker like other reads of the connection, so it measures after earlier jobs
// have released their pages. It does not open the file: before first use the answer is 0.
kf::Task<SqliteSearchIndex::Answer<int64_t>> SqliteSearchIndex::heldCacheBytes() {
  auto work = [database = database_]() -> Answer<int64_t> {
    if (database->db == nullptr) return int64_t{0};
    int current = 0;
    int highest = 0;
    if (sqlite3_db_status(database->db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) !=
        SQLITE_OK) {
      return kf::unexpected(database->lastError());
    }
    return int64_t{current};
  };
  Answer<int64_t> held =
      co_await kf::onBackground(*worker_, kf::TaskPriority::userInitiated, std::move(work));
  co_return held;
}

}  // namespace kestrow::automation
