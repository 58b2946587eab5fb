/*
 * Holds the state of one window's note switcher and turns the vault's notes into its rows.
 * Opening, a changed query and a refresh all go through `computeResults`, which gathers
 * candidates, aliases and recent use and leaves the ranking to `NoteSwitcherScorer`. The rows are
 * published before the selection is adjusted to them. `configure` supplies the environment and the
 * window's actions; the environment is held weakly and locked at each use, and without it there
 * are no rows.
 */
#include "app/switcher/model/NoteSwitcherModel.h"

#include <algorithm>
#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "app/shell/AppEnvironment.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/switcher/NoteAliasIndex.h"
#include "app/switcher/NoteSwitcherScorer.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/DateFormat.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"
#include "platform/base/TextCompare.h"

namespace kestrow::switcher {

namespace {

// The static clock lives until exit, so it outlives the models that fall back on it.
const kf::Clock& systemClock() {
  static const kf::SystemClock clock;
  return clock;
}

}  // namespace

std::shared_ptr<NoteSwitcherModel> NoteSwitcherModel::create(kf::Defaults* settings,
                                                             const kf::Clock* clock) {
  // `make_shared` can't reach the private constructor. Shared ownership is required, since
  // `weak_from_this` gives an empty pointer without it.
  return std::shared_ptr<NoteSwitcherModel>(new NoteSwitcherModel(settings, clock));
}

// Null arguments are replaced here, so the other methods use `settings_` and `clock_` without
// checking.
NoteSwitcherModel::NoteSwitcherModel(kf::Defaults* settings, const kf::Clock* clock)
    : windowMRU_{.entries = {}, .capacity = NoteMRUList::defaultCapacity},
      settings_(settings ? settings : &shortcuts::appUserDefaults()),
      clock_(clock ? clock : &systemClock()) {}

// The environment and actions are replaced on each call, even for the same vault; only the history
// depends on the token. The first call finds no token and so starts with an empty history.
void NoteSwitcherModel::configure(const std::shared_ptr<shell::AppEnvironment>& environment,
                                  std::function<void(const kf::Text& vaultPath)> openNote,
                                  std::function<std::optional<kf::Text>()> currentNotePath) {
  kf::assertMain();
  environment_ = environment;
  openNote_ = std::move(openNote);
  currentNotePath_ = std::move(currentNotePath);
  kf::Text token = vaultTokenOf(environment ? environment->vaultManager().get() : nullptr);
  if (vaultToken_ && *vaultToken_ == token) return;
  vaultToken_ = std::move(token);
  windowMRU_ = NoteMRUList{.entries = {}, .capacity = NoteMRUList::defaultCapacity};
}

// The window's history is updated even when the environment is gone or has no store.
void NoteSwitcherModel::recordOpened(const kf::Text& vaultPath) {
  kf::assertMain();
  windowMRU_.record(vaultPath);
  if (const auto environment = environment_.lock()) {
    if (const auto& store = environment->noteMRUStore()) {
      store->list.record(vaultPath);
      // Off the main thread: the note being opened does not wait for the disk.
      store->saveSoon();
    }
  }
}

// Leaves the vault's list alone: `NoteMRUStore` renames and saves its own. Rows already shown are
// not recomputed.
void NoteSwitcherModel::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  windowMRU_.rename(oldPath, newPath);
}

// `setQuery` does nothing when the query was already empty, so the rows are computed again below
// to pick up changes in the vault. `isOpen_` is set last, so whoever observes it finds the rows
// and selection ready.
void NoteSwitcherModel::open() {
  kf::assertMain();
  setQuery({});
  if (const auto environment = environment_.lock()) {
    if (const auto& aliases = environment->noteAliasIndex()) {
      std::weak_ptr<NoteSwitcherModel> weak = weak_from_this();
      aliases->rebuild([weak] {
        const auto model = weak.lock();
        // The rebuild may finish after the model is gone or the switcher closed. The highlight is
        // kept, as the user may have moved it meanwhile.
        if (model && model->isOpen_.get()) model->refresh(false);
      });
    }
  }
  results_.set(computeResults());
  selectionIndex_.set(0);
  isOpen_.set(true);
}

void NoteSwitcherModel::setQuery(const kf::Text& query) {
  if (!query_.set(query)) return;
  results_.set(computeResults());
  selectionIndex_.set(0);
}

void NoteSwitcherModel::moveSelection(int64_t delta) {
  const auto count = static_cast<int64_t>(results_.get().size());
  if (count == 0) return;
  // In C++ the remainder takes the sign of the left operand, hence the added `count`. With 5 rows,
  // going up from row 0 gives -1, then 4; going down from row 4 gives 0.
  const int64_t moved = ((selectionIndex_.get() + delta) % count + count) % count;
  selectionIndex_.set(moved);
}

// The range check also covers an empty list, where the index rests at 0.
std::optional<NoteSwitcherModel::Item> NoteSwitcherModel::selectedItem() const {
  const int64_t index = selectionIndex_.get();
  const auto& rows = results_.get();
  if (index < 0 || index >= static_cast<int64_t>(rows.size())) return std::nullopt;
  return rows[static_cast<size_t>(index)];
}

void NoteSwitcherModel::openItem(const Item& item) {
  kf::assertMain();
  if (!isOpen_.get()) return;
  const auto environment = environment_.lock();
  // The rows may be older than the vault's contents, so the note is looked up again, by its
  // NFC-normalized path.
  if (!environment || !environment->vaultStore().byPath().contains(kf::nfc(item.vaultPath))) {
    return;
  }
  // Closing first also makes a second call before the deferred opening return early.
  isOpen_.set(false);
  // After the overlay has gone, so that the note's load finds the window as it will stay.
  kf::spawnMain(weak_from_this(), [this, path = item.vaultPath]() -> kf::Task<void> {
    // The action is read when the task runs, so a `configure` in between takes effect. The path is
    // the task's own copy, as the rows may have been replaced by then.
    if (openNote_) openNote_(path);
    co_return;
  });
}

// The highlight is kept by position, not by note. If 3 rows remain and the index was 5 it becomes
// 2; with no rows it becomes 0.
void NoteSwitcherModel::refresh(bool resetSelection) {
  results_.set(computeResults());
  const auto count = static_cast<int64_t>(results_.get().size());
  if (resetSelection) {
    selectionIndex_.set(0);
  } else if (selectionIndex_.get() >= count) {
    selectionIndex_.set(std::max<int64_t>(count - 1, 0));
  }
}

std::vector<NoteSwitcherModel::Item> NoteSwitcherModel::computeResults() const {
  const auto environment = environment_.lock();
  if (!environment) return {};
  const kf::Text trimmed = trimSpacesAndTabs(query_.get());
  // Read on each computation, so turning metadata off drops aliases from the next results.
  const bool aliasesOn =
      !editor::assist::loadDisabledPrefixes(*settings_).contains(markup::ItemType::metadata);
  std::optional<kf::Text> leftOut;
  // The note already open is left out only while nothing is typed; a query can still find it.
  if (trimmed.empty() && currentNotePath_) leftOut = currentNotePath_();
  const auto& aliasIndex = environment->noteAliasIndex();
  vault::VaultStore& store = environment->vaultStore();
  // `refs` and `candidates` grow in step, so a ranked position is valid in both; a skipped note
  // must be left out of both. The pointers refer to the store's own notes and are used only within
  // this call.
  std::vector<const vault::NoteRef*> refs;
  std::vector<NoteSwitcherScorer::Candidate> candidates;
  refs.reserve(store.notes().get().size());
  candidates.reserve(store.notes().get().size());
  for (const vault::NoteRef& ref : store.notes().get()) {
    if (leftOut && ref.vaultPath == *leftOut) continue;
    refs.push_back(&ref);
    std::vector<kf::Text> aliases;
    if (aliasesOn && aliasIndex) {
      if (const auto found = aliasIndex->aliasesByID().find(ref.vaultPath);
          found != aliasIndex->aliasesByID().end()) {
        aliases = found->second;
      }
    }
    candidates.push_back({.id = ref.vaultPath,
                          .title = ref.title,
                          .aliases = std::move(aliases),
                          .updatedAt = ref.updatedAt});
  }
  // Merges both histories, this window's first. `emplace` keeps an earlier position, and `next`
  // advances only for a new path: window [b, a] and vault [c, b, d] give b 0, a 1, c 2, d 3.
  NoteSwitcherScorer::MRUIndex mruIndex;
  for (const kf::Text& path : windowMRU_.entries) {
    mruIndex.emplace(path, static_cast<int64_t>(mruIndex.size()));
  }
  if (const auto& vaultMRU = environment->noteMRUStore()) {
    auto next = static_cast<int64_t>(windowMRU_.entries.size());
    for (const kf::Text& path : vaultMRU->list.entries) {
      if (mruIndex.emplace(path, next).second) ++next;
    }
  }
  const auto ranked = NoteSwitcherScorer::rankIndices(trimmed, candidates, mruIndex, &foldCache_,
                                                      static_cast<size_t>(resultLimit));
  std::vector<Item> items;
  items.reserve(ranked.size());
  // One time and one locale serve all rows, so their relative dates agree with each other.
  const kf::Date now = clock_->now();
  const std::string locale = kf::currentLocaleId();
  for (const size_t index : ranked) {
    const vault::NoteRef& ref = *refs[index];
    items.push_back(
        {.vaultPath = ref.vaultPath, .title = ref.title, .hint = hint(ref, now, locale)});
  }
  return items;
}

kf::Text NoteSwitcherModel::hint(const vault::NoteRef& ref, kf::Date now,
                                 const std::string& localeId) {
  // A note dated after `now`, for example by another device's clock, is treated as updated just
  // now.
  const kf::Date date = std::min(ref.updatedAt, now);
  kf::Text text = kf::formatRelative(date, now, kf::RelativeUnitsStyle::abbreviated, localeId);
  if (ref.relativePath && !ref.relativePath->empty()) {
    return *ref.relativePath + u" \u00B7 " + text;
  }
  return text;
}

kf::Text NoteSwitcherModel::hint(const vault::NoteRef& ref) const {
  return hint(ref, clock_->now(), kf::currentLocaleId());
}

}  // namespace kestrow::switcher
