#pragma once

#include <functional>
#include <memory>

#include "app/automation/linux/BusObjectExport.h"
#include "app/automation/linux/SqliteSearchIndex.h"
#include "platform/base/Text.h"

typedef struct _GDBusConnection GDBusConnection;

namespace kestrow::automation {

// The notes in the desktop's overview search: the org.gnome.Shell.SearchProvider2 object on
// the application's bus connection. Result sets come from the search index; a result's meta is
// the note's title and description; activating a result opens its note, "more results" opens
// the note browser with the terms. Main thread.
class GnomeShellSearchProvider {
 public:
  static constexpr const char* objectPath = "/com/norv/Kestrow/SearchProvider";
  static constexpr int64_t resultLimit = 50;

  struct Handlers {
    // The note of a chosen result (its vault path).
    std::function<void(const kf::Text& vaultPath)> openNote;
    // The terms joined by spaces, for the note browser.
    std::function<void(const kf::Text& query)> launchSearch;
  };

  GnomeShellSearchProvider(std::shared_ptr<SqliteSearchIndex> index, Handlers handlers);
  // Withdraws the object from the bus.
  ~GnomeShellSearchProvider();
  GnomeShellSearchProvider(const GnomeShellSearchProvider&) = delete;
  GnomeShellSearchProvider& operator=(const GnomeShellSearchProvider&) = delete;

  // Exports the object on `connection` (kept for the provider's life); false, logged, when the
  // bus refuses it.
  bool exportOn(GDBusConnection* connection);

  // Handles one method call; public for the bus's C callback.
  struct Call;
  void handle(Call& call);

 private:
  std::shared_ptr<SqliteSearchIndex> index_;
  Handlers handlers_;
  BusObjectExport export_;
};

}  // namespace kestrow::automation
