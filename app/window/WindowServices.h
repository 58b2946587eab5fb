#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/assist/SuggestionSources.h"
#include "app/editor/bridge/InboundMessage.h"
#include "app/shell/VaultDependencies.h"
#include "app/shell/VaultLifecycleServices.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/FindDirective.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

// What a main window needs of the services other areas build, each seen through the few
// operations the window uses, so that the window is built and tested before those areas plug
// in their objects. Main thread only.

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document
namespace kestrow::editor {
class NoteModel;
class NoteSessionState;
}  // namespace kestrow::editor
namespace kestrow::rendered {
class RenderedSection;
struct RenderedMarkdownRequest;
}  // namespace kestrow::rendered

namespace kestrow::shell {
class AppEnvironment;
}  // namespace kestrow::shell

namespace kestrow::window {

class URLActionBridge;

// A rendered note made anew for one export or copy: its Markdown as a request asks, its HTML
// and sections with the request's footnote policy, and the find directives the pane applies.
struct ExportRendering {
  kf::Text markdown;
  kf::Text html;
  std::vector<std::shared_ptr<rendered::RenderedSection>> sections;
  std::vector<markup::FindDirective> findDirectives;
  // The open vault's folder, whose media folder the note's pictures are found in first.
  std::optional<std::filesystem::path> vaultURL;
};
// Renders one note (held weakly) for an export; none once that note is no longer live.
using ExportRenderer =
    std::function<std::optional<ExportRendering>(const rendered::RenderedMarkdownRequest&)>;

// Where a rendered note opens: at a saved row (line, offset within it) or at the top.
struct ScrollAnchor {
  int64_t lineNumber = 0;
  double offsetWithinAnchor = 0;
  bool operator==(const ScrollAnchor&) const = default;
};
struct ScrollTop {
  bool operator==(const ScrollTop&) const = default;
};
using ScrollRestore = std::variant<ScrollAnchor, ScrollTop>;

// The window's live rendered notes (at most `capacity`, the active one most recently used).
// Operations on "the active note" do nothing while none is active. A rename moves the notes it
// holds to their new vault paths.
class WindowRenderHost : public editor::NoteRenderHost,
                         public shell::BoundRenderHost,
                         public editor::NoteRenameParticipant {
 public:
  // Makes the note of `vaultPath` the active one (reusing a live instance or making one),
  // evicting the least recently used beyond capacity; applies `restore` when given.
  virtual void activateRenderInstance(const kf::Text& vaultPath, const shell::Dependencies& deps,
                                      const std::optional<ScrollRestore>& restore) = 0;
  // Keeps the window's session state (weakly) and hands it to every live note.
  virtual void setSessionState(std::weak_ptr<editor::NoteSessionState> sessionState) = 0;
  // Keeps the window's note model (weakly); only the active note receives it.
  virtual void setNoteModel(std::weak_ptr<editor::NoteModel> noteModel) = 0;
  // A scroll position the active note's pane applies when it can.
  virtual void seedScrollRestore(const ScrollRestore& restore) = 0;
  // Drops the active note's waiting scroll capture and records its position now.
  virtual void captureScrollPositionNow() = 0;
  // The active note's parsed document; none before its first build.
  [[nodiscard]] virtual std::shared_ptr<const document::DocumentNode> activeDocument() const = 0;
  // Keyboard scrolling asked for by the editor page: one step, a held glide, its release.
  virtual void hotkeyScroll(double delta) = 0;
  virtual void beginHoldScroll(int64_t direction) = 0;
  virtual void endHoldScroll() = 0;
  // The active note as markup text and as HTML; none while no note is active.
  [[nodiscard]] virtual std::optional<std::string> renderedMarkdown() const = 0;
  [[nodiscard]] virtual std::optional<std::string> renderedHTML() const = 0;
  // A renderer of the note active now, which keeps rendering that note when another becomes
  // active; empty in a host without rendered instances.
  [[nodiscard]] virtual ExportRenderer activeExportRenderer() const { return {}; }
  // The active note's own metadata (empty in a host without rendered instances).
  [[nodiscard]] virtual markup::MetadataValues activeUserMetadata() const {
    return markup::MetadataValues::empty();
  }
  // The active note's commands below do nothing in a host that does not override them (one
  // with no rendered instances).
  // The active note collapses (true) or expands every section and keeps the choice in its
  // display preference.
  virtual void setActiveSectionsCollapsed(bool /*collapsed*/) {}
  // The active note's timers start again from now, recorded in `sessionState`.
  virtual void restartActiveTimers(editor::NoteSessionState& /*sessionState*/) {}
  // The active note resolves its note links against the vault again and rebuilds; a note
  // without note links is left alone.
  virtual void reresolveActiveNoteLinks() {}
  // The vault's media storage moved: the active note draws its media again from where they
  // are now, without reading the note again.
  virtual void refreshActiveMedia() {}
};

// What the window hands its editor host when it builds it: functions the host calls to read
// the window's state and to report what the page did. Each holds its objects weakly and falls
// back to a neutral answer once they are gone.
struct EditorHostProviders {
  std::function<std::optional<std::filesystem::path>()> vaultURL;
  std::function<editor::assist::FuzzyTargetSnapshot()> fuzzyTargetSnapshot;
  std::function<std::set<autocomplete::TriggerKind>()> enabledKinds;
  std::function<std::vector<editor::assist::NoteTitleSource::Candidate>()> noteTitles;
  std::function<kf::Task<std::optional<std::vector<kf::Text>>>(kf::Text target)> headingsForTarget;
  std::function<bool()> inlineFormattingDisabled;
  std::function<bool()> smartTypography;
  std::function<formatting::TypographyLocale()> typographyLocale;
  std::function<bool()> isEditable;
  std::function<void(const kf::Text& title)> onNoteTitleChanged;
  std::function<void(editor::NoteTitleEditActionPayload::Action, const kf::Text& title)>
      onNoteTitleEditAction;
  std::function<void(double delta)> onScrollRendered;
  std::function<void(int64_t direction, const std::string& phase)> onScrollRenderedHold;
  std::function<void(double capTopPx)> onTitleMetricsChanged;
  // The vault path of the note the editor shows (rich pastes land only in that note).
  std::function<std::optional<kf::Text>()> openNotePath;
};

// The window's editor page host, as the window uses it after building it.
class WindowEditorHost {
 public:
  virtual ~WindowEditorHost() = default;
  // The host as the editor view model attaches to it.
  [[nodiscard]] virtual std::shared_ptr<editor::EditorPageHost> pageHost() = 0;
  // Scrolls the page to a 1-based line.
  virtual void scrollEditorTo(int64_t line) = 0;
  // A new prefix mapping: the host's own copy, and a new autocomplete engine for it (a parser
  // built from the mapping); nothing else of the host is rebuilt.
  virtual void replacePrefixMapping(const markup::PrefixMapping& mapping) = 0;
  // The page commands below do nothing in a host that does not override them (one without a
  // page).
  // Puts the focus on the page's title field ("focusTitle").
  virtual void focusTitle() {}
  // Pastes `text` at the page's selection as if typed ("pasteText").
  virtual void pasteText(const kf::Text& /*text*/) {}
  // Runs one of the page's bindable commands, named by its action's raw value.
  virtual void invokeConfigurableCommand(const std::string& /*commandID*/) {}
  // Pastes the clipboard's plain text through the host's rich paste dispatcher (Paste and
  // Match Style).
  virtual void pastePlainText() {}
};

// Builds the host from the window's prefix mapping at that moment and its providers.
using EditorHostFactory = std::function<std::shared_ptr<WindowEditorHost>(
    const markup::PrefixMapping& mapping, EditorHostProviders providers)>;

// The quick-capture service's view of the window's editor.
class CaptureEditorTracking {
 public:
  virtual ~CaptureEditorTracking() = default;
  virtual void setPrefixMapping(const markup::PrefixMapping& mapping) = 0;
  virtual void setCurrentNoteTitle(const kf::Text& title) = 0;
  virtual void editorDidOpenNote(const kf::Text& vaultPath, const kf::Text& title) = 0;
  virtual void editorDidCloseNote(const std::optional<kf::Text>& vaultPath) = 0;
};

// The automation service's hooks into the window and its requests for it.
class AutomationWindowHooks {
 public:
  virtual ~AutomationWindowHooks() = default;
  // Held weakly: a closed window stops serving requests.
  virtual void setRenderingDelegate(std::weak_ptr<URLActionBridge> bridge) = 0;
  virtual void setOpenMainWindow(std::function<void()> open) = 0;
  virtual void setOpenPreviewWindow(std::function<void(const std::string& token)> open) = 0;
  virtual void setNoteSessionState(std::weak_ptr<editor::NoteSessionState> sessionState) = 0;
  // A note a newly opened window is to show; taking it clears it.
  virtual std::optional<kf::Text> takePendingNewWindowVaultPath() = 0;
  // A note automation asked the window to select; taking it clears it.
  virtual std::optional<kf::Text> takePendingSelectVaultPath() = 0;
};

// The note switcher's ties to the window: the window binds it to the application's container
// and its note-opening actions after binding its vault, tells it every note it loads, and
// registers it with the rename service.
class NoteSwitching : public editor::NoteRenameParticipant {
 public:
  virtual void configure(const std::shared_ptr<shell::AppEnvironment>& environment,
                         std::function<void(const kf::Text& vaultPath)> openNote,
                         std::function<std::optional<kf::Text>()> currentNotePath) = 0;
  virtual void recordOpened(const kf::Text& vaultPath) = 0;
};

}  // namespace kestrow::window
