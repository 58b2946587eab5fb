#pragma once

#include <optional>
#include <string>

#include "app/automation/AutomationTypes.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::automation {

// What the automation service may ask of the main window about the note it shows. The window
// owns the object; the service holds it weakly. Main thread only.
class RenderingDelegate {
 public:
  virtual ~RenderingDelegate() = default;
  // The vault path of the note the window shows; none when it shows none.
  [[nodiscard]] virtual std::optional<kf::Text> currentVaultPath() const = 0;
  // Exports the shown note to the destination named (every destination without a name).
  [[nodiscard]] virtual kf::Expected<void, AutomationError> exportCurrentNote(
      const std::optional<kf::Text>& destinationName) = 0;
  // The shown note as rendered, as Markdown and as HTML; empty when none is shown.
  [[nodiscard]] virtual std::string renderedMarkdown() const = 0;
  [[nodiscard]] virtual std::string renderedHTML() const = 0;
  // The shown note was deleted (its file is in the Trash and the vault store no longer lists
  // it): the window moves on to another note, as after deleting the note itself, so that
  // nothing it still holds is written back.
  virtual void shownNoteDeleted(const kf::Text& vaultPath) = 0;

 protected:
  RenderingDelegate() = default;
};

}  // namespace kestrow::automation
