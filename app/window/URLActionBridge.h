#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/automation/RenderingDelegate.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::window {

// An export of the window's note that could not start: no export destination has the name
// asked for.
struct NoMatchingExportDestination {
  kf::Text name;
  bool operator==(const NoMatchingExportDestination&) const = default;
};

// How the application's automation service reaches one main window: which note it shows, an
// export of that note, and the note's rendered text. The window owns the bridge and fills the
// handlers once it has bound its vault; the automation service holds the bridge weakly, so a
// closed window stops answering without further steps. An absent handler (or bridge) counts as
// no window showing a note. Main thread only.
class URLActionBridge final : public automation::RenderingDelegate {
 public:
  URLActionBridge() = default;
  URLActionBridge(const URLActionBridge&) = delete;
  URLActionBridge& operator=(const URLActionBridge&) = delete;

  // The vault path of the note selected in the window.
  std::function<std::optional<kf::Text>()> currentVaultPathHandler;
  // Exports the window's note to the destinations named (all when no name is given).
  std::function<kf::Expected<void, NoMatchingExportDestination>(std::optional<kf::Text> name)>
      exportCurrentNoteHandler;
  // The active rendered note as markup text and as HTML; empty when none is active.
  std::function<std::string()> renderedMarkdownHandler;
  std::function<std::string()> renderedHTMLHandler;
  // Writes what the window's editor holds of the note at once (nothing when it shows another).
  std::function<void(const kf::Text& vaultPath)> flushNoteHandler;
  // Leaves the note automation deleted for another one.
  std::function<void(const kf::Text& vaultPath)> shownNoteDeletedHandler;

  // Called by automation before it changes or removes a note's file.
  void flushNote(const kf::Text& vaultPath) const {
    if (flushNoteHandler) flushNoteHandler(vaultPath);
  }

  // The automation service's view of the handlers above.
  [[nodiscard]] std::optional<kf::Text> currentVaultPath() const override {
    return currentVaultPathHandler ? currentVaultPathHandler() : std::nullopt;
  }
  [[nodiscard]] kf::Expected<void, automation::AutomationError> exportCurrentNote(
      const std::optional<kf::Text>& destinationName) override {
    if (!exportCurrentNoteHandler) return {};
    auto exported = exportCurrentNoteHandler(destinationName);
    if (exported) return {};
    return kf::unexpected(automation::AutomationError::of(
        automation::AutomationError::Code::noMatchingExportDestination, exported.error().name));
  }
  [[nodiscard]] std::string renderedMarkdown() const override {
    return renderedMarkdownHandler ? renderedMarkdownHandler() : std::string();
  }
  [[nodiscard]] std::string renderedHTML() const override {
    return renderedHTMLHandler ? renderedHTMLHandler() : std::string();
  }
  void shownNoteDeleted(const kf::Text& vaultPath) override {
    if (shownNoteDeletedHandler) shownNoteDeletedHandler(vaultPath);
  }
};

}  // namespace kestrow::window
