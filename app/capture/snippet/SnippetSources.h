#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/capture/snippet/SnippetWindow.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::shell {
class AppEnvironment;
}
namespace kestrow::resolution {
class NoteLinkResolving;
}

namespace kestrow::capture {

// What the snippet reads of the application: the capture target, the vault's note records,
// the notes' texts and display preferences, and the signals of their changes. Main thread.
class SnippetSources {
 public:
  struct NoteRecord {
    kf::Text title;
    kf::Date updatedAt;
  };
  // The signals whose first emission may mean a change of the watched note's record or display
  // preference; `keepAlive` keeps their owners alive while they are listened to.
  struct Observation {
    std::shared_ptr<const void> keepAlive;
    std::vector<sigc::signal<void()>*> signals;
  };

  virtual ~SnippetSources() = default;

  // Whether the application's services exist (a vault is bound).
  [[nodiscard]] virtual bool isAvailable() const = 0;
  // The capture target's vault path; none when there is no target.
  [[nodiscard]] virtual std::optional<kf::Text> resolvedTargetVaultPath() const = 0;
  // The vault's record of the note, found by the NFC form of `vaultPath`.
  [[nodiscard]] virtual std::optional<NoteRecord> noteRecord(const kf::Text& vaultPath) const = 0;
  // The note's raw text as the parsed-note cache has it, or why it could not be read.
  [[nodiscard]] virtual kf::Task<kf::Expected<kf::Text, std::string>> noteText(
      kf::Text vaultPath) = 0;
  // The note's display preference, else the vault's defaults.
  [[nodiscard]] virtual SnippetLayoutInputs layoutInputs(const kf::Text& vaultPath) const = 0;
  // None without services.
  [[nodiscard]] virtual std::optional<Observation> observation() = 0;
  // The vault's note-link resolver, borrowed for one computation; none without services.
  [[nodiscard]] virtual resolution::NoteLinkResolving* noteLinkResolver() = 0;
};

// The application's: the container of the application delegate, asked for on every call.
[[nodiscard]] std::shared_ptr<SnippetSources> makeAppSnippetSources();

}  // namespace kestrow::capture
