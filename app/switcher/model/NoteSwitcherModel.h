#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/switcher/FuzzyMatchScore.h"
#include "app/switcher/NoteMRUStore.h"
#include "app/window/WindowServices.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Defaults.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::shell {
class AppEnvironment;
}  // namespace kestrow::shell

namespace kestrow::vault {
struct NoteRef;
}  // namespace kestrow::vault

namespace kestrow::switcher {

// The state behind one window's note switcher: the query, the ranked rows (at most 100) and the
// highlighted one, with this window's history of opened notes. Ranks the vault's notes by title
// and alias (the environment's alias index) and by this window's and the vault's recent use, and
// opens the chosen note through the window one main-loop turn after closing. Made with `create`
// (deferred openings hold it weakly). Main thread only.
class NoteSwitcherModel final : public window::NoteSwitching,
                                public std::enable_shared_from_this<NoteSwitcherModel> {
 public:
  static constexpr int64_t resultLimit = 100;

  struct Item {
    kf::Text vaultPath;
    kf::Text title;
    kf::Text hint;
    bool operator==(const Item&) const = default;
  };

  // `settings` (the application's settings store by default) holds "disabledPrefixes"; `clock`
  // (the system clock by default) dates the hints. Both must outlive the model.
  [[nodiscard]] static std::shared_ptr<NoteSwitcherModel> create(kf::Defaults* settings = nullptr,
                                                                 const kf::Clock* clock = nullptr);
  NoteSwitcherModel(const NoteSwitcherModel&) = delete;
  NoteSwitcherModel& operator=(const NoteSwitcherModel&) = delete;

  // ---- The window's ties (NoteSwitching).
  // Keeps the environment weakly and both actions; binding another vault (after symbolic links
  // are resolved) empties this window's history.
  void configure(const std::shared_ptr<shell::AppEnvironment>& environment,
                 std::function<void(const kf::Text& vaultPath)> openNote,
                 std::function<std::optional<kf::Text>()> currentNotePath) override;
  // Records the note in this window's history and in the vault's (saved at once).
  void recordOpened(const kf::Text& vaultPath) override;
  // This window's history follows a renamed note.
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

  // ---- Observed state.
  [[nodiscard]] kf::Property<bool>& isOpen() { return isOpen_; }
  [[nodiscard]] kf::Property<kf::Text>& query() { return query_; }
  [[nodiscard]] kf::Property<std::vector<Item>>& results() { return results_; }
  [[nodiscard]] kf::Property<int64_t>& selectionIndex() { return selectionIndex_; }
  [[nodiscard]] const NoteMRUList& windowMRU() const { return windowMRU_; }

  // Shows the switcher with an empty query, the rows computed afresh and the first selected;
  // starts an alias rebuild whose late result refreshes the rows.
  void open();
  void setIsOpen(bool open) { isOpen_.set(open); }
  // A new text recomputes the rows and selects the first.
  void setQuery(const kf::Text& query);
  // Moves the highlight by `delta`, wrapping past either end; nothing without rows.
  void moveSelection(int64_t delta);
  [[nodiscard]] std::optional<Item> selectedItem() const;
  // Closes and, on the next turn, opens the item's note; nothing when closed, and the switcher
  // stays open when the note is gone.
  void openItem(const Item& item);
  // Recomputes the rows; without `resetSelection` the highlight stays where it still fits.
  void refresh(bool resetSelection);
  [[nodiscard]] std::vector<Item> computeResults() const;

  // The row's secondary text: the note's folder, " · " and its relative date (a future date
  // reads as now), or the date alone.
  [[nodiscard]] static kf::Text hint(const vault::NoteRef& ref, kf::Date now,
                                     const std::string& localeId);
  [[nodiscard]] kf::Text hint(const vault::NoteRef& ref) const;

 private:
  NoteSwitcherModel(kf::Defaults* settings, const kf::Clock* clock);

  kf::Property<bool> isOpen_{false};
  kf::Property<kf::Text> query_;
  kf::Property<std::vector<Item>> results_;
  kf::Property<int64_t> selectionIndex_{0};
  NoteMRUList windowMRU_;
  std::weak_ptr<shell::AppEnvironment> environment_;
  std::function<void(const kf::Text&)> openNote_;
  std::function<std::optional<kf::Text>()> currentNotePath_;
  std::optional<kf::Text> vaultToken_;
  kf::Defaults* settings_;
  const kf::Clock* clock_;
  // Folded titles and aliases between keystrokes (computing the rows changes nothing else).
  mutable FoldedTextCache foldCache_;
};

}  // namespace kestrow::switcher
