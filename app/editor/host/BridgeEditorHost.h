#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/assist/Clipboard.h"
#include "app/editor/assist/RichPasteDispatcher.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/bridge/DocumentPainted.h"
#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/bridge/EditorStateRequestCoordinator.h"
#include "app/editor/host/AutocompleteRequestDispatcher.h"
#include "app/editor/host/ExternalLinks.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/CodeBlockHighlightDispatcher.h"
#include "app/editor/services/EditorConfigPushers.h"
#include "app/editor/services/EditorPrefixMappingPusher.h"
#include "app/editor/services/EditorThemePusher.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "app/editor/services/MediaInsertionDispatcher.h"
#include "app/editor/services/MediaReferenceCoordinator.h"
#include "app/editor/services/MediaValidityProjector.h"
#include "app/editor/services/NoteLinkValidityProjector.h"
#include "app/editor/services/RemovedLineProjector.h"
#include "app/editor/spelling/SpellingMarkDispatcher.h"
#include "app/editor/spelling/SpellingMenuController.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::shortcuts {
class ShortcutStore;
}
namespace kestrow::themes {
class SystemColors;
}

namespace kestrow::editor {

// What a host builds its services over besides its own arguments: the page connection and the
// application's shared facilities. Tests hand in fakes; `withDefaults` fills every facility
// left empty with the application's.
struct EditorHostEnvironment {
  std::shared_ptr<EditorBridgeCommands> bridge;  // required
  // The bridge's inbound messages; the host's translator is their only consumer.
  std::optional<kf::Stream<InboundMessage>> inbound;
  std::shared_ptr<SpellCheckEngine> spellEngine;
  std::shared_ptr<LinkLauncher> linkLauncher;
  kf::Defaults* settings = nullptr;
  EditorThemePusher::ThemeProvider themeProvider;
  sigc::signal<void()>* themeChanged = nullptr;
  const themes::SystemColors* systemColors = nullptr;
  const shortcuts::ShortcutStore* shortcutStore = nullptr;
  // Seconds on a monotonic clock: the ready-time log.
  std::function<double()> uptime;
  // The page's outbound calls, for the editor-state requests; none: the host has no
  // state-request coordinator.
  EditorOutbound* outbound = nullptr;
  // The system clipboard, read at each paste; none: every paste is left to the page.
  std::function<std::shared_ptr<assist::Clipboard>()> clipboard;
  // Tells the user why a paste was refused; none: the refusal is only logged.
  std::function<void(const kf::Text& message)> reportPasteRefusal;

  [[nodiscard]] EditorHostEnvironment withDefaults() &&;
};

// What an editor host sends once its page reports ready: the first configuration (the theme,
// appearance and prefix mapping of the environment's settings, with `config` and `shortcuts`)
// and, when the page was loaded again (`readyCount` above 1: its web process died, or it
// reloaded) and so holds nothing, the mirrored document after it, so it shows as configured.
void configureReadyPage(EditorBridgeCommands& bridge, const EditorHostEnvironment& environment,
                        const EditorPrefixMappingPusher& prefixes, const EditorConfig& config,
                        const std::vector<EditorShortcutBinding>& shortcuts,
                        const BridgeEditEventTranslator& translator, int64_t readyCount);

// A (location, length) selection range in the editor's UTF-16 offsets.
struct EditorSelectionRange {
  int64_t location = 0;
  int64_t length = 0;
};

// The native side of a main window's editor page: builds the translator and the editor
// feature services around the page connection, routes the page messages no service reads by
// itself, sends the whole configuration when the page reports ready (again after a reload,
// followed by the mirrored document) and starts the services once. Main thread.
class BridgeEditorHost : public std::enable_shared_from_this<BridgeEditorHost> {
 public:
  using VaultURLProvider = std::function<std::optional<std::filesystem::path>()>;

  struct Arguments {
    markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
    VaultURLProvider vaultURLProvider;
    std::function<assist::FuzzyTargetSnapshot()> fuzzyTargetSnapshotProvider;
    std::function<AutocompleteRequestDispatcher::EnabledKinds()> enabledKindsProvider;
    std::function<std::vector<assist::NoteTitleSource::Candidate>()> noteTitlesProvider;
    std::function<kf::Task<AutocompleteRequestDispatcher::HeadingList>(kf::Text)> headingsForTarget;
    std::function<bool()> inlineFormattingDisabledProvider;
    std::function<bool()> smartTypographyProvider;
    std::function<formatting::TypographyLocale()> typographyLocaleProvider;
    std::function<bool()> isEditable;
    std::function<void(const kf::Text& title)> onNoteTitleChanged;
    std::function<void(NoteTitleEditActionPayload::Action, const kf::Text& title)>
        onNoteTitleEditAction;
    std::function<void(double delta)> onScrollRendered;
    std::function<void(int64_t direction, const std::string& phase)> onScrollRenderedHold;
    std::function<void(double capTopPx)> onTitleMetricsChanged;
    // The vault path of the note the editor shows, so a paste lands only in the note it was
    // made in; none: pastes are not tied to a note.
    std::function<std::optional<kf::Text>()> openNotePath;
  };

  static std::shared_ptr<BridgeEditorHost> create(Arguments arguments,
                                                  EditorHostEnvironment environment);
  ~BridgeEditorHost();
  BridgeEditorHost(const BridgeEditorHost&) = delete;
  BridgeEditorHost& operator=(const BridgeEditorHost&) = delete;

  // Page commands offered to the editor pane and the window.
  void invokeConfigurableCommand(const std::string& commandId);
  void scrollEditorTo(int64_t line);
  void scrollEditorToY(double y);
  void setSelection(const std::vector<EditorSelectionRange>& ranges, int64_t mainIndex);
  // A paste the page's view asked for (Ctrl+V; Ctrl+Shift+V for plain text): the rich-paste
  // dispatcher reads the clipboard, and `fallback` runs the view's own paste when it declines
  // (also when there is no clipboard); it is kept until the paste's text reaches the page.
  void paste(bool plainText, std::function<void()> fallback);
  // Paste and Match Style: the clipboard's plain text, unchanged; nothing when there is none.
  void pastePlainText();

  // One page message, as the host's inbound loop handles it.
  void handle(const InboundMessage& message);

  [[nodiscard]] EditorBridgeCommands& bridge() const { return *bridge_; }
  [[nodiscard]] BridgeEditEventTranslator& translator() const { return *translator_; }
  [[nodiscard]] int64_t readyCount() const { return readyCount_; }

  // Read by the editor view model and the pane.
  bool editable = true;
  markup::PrefixMapping prefixMapping;
  std::function<void(int64_t count, int64_t currentIndex)> onFindResultsChanged;

  std::unique_ptr<EditorThemePusher> themePusher;
  std::unique_ptr<EditorPrefixMappingPusher> prefixMappingPusher;
  std::unique_ptr<EditorConfigPusher> configPusher;
  std::unique_ptr<EditorKeyboardShortcutsPusher> shortcutsPusher;
  std::unique_ptr<EditorAppearancePusher> appearancePusher;
  std::unique_ptr<CodeBlockHighlightDispatcher> codeBlockDispatcher;
  std::unique_ptr<ActionLineStateProjector> actionLineStateProjector;
  std::unique_ptr<FindLineStateProjector> findLineStateProjector;
  std::shared_ptr<MediaValidityProjector> mediaValidityProjector;
  std::unique_ptr<NoteLinkValidityProjector> noteLinkValidityProjector;
  std::unique_ptr<RemovedLineProjector> removedLineProjector;
  std::shared_ptr<SpellingMarkDispatcher> spellingMarkDispatcher;
  std::shared_ptr<SpellingMenuController> spellingMenuController;
  std::shared_ptr<assist::MediaSource> mediaSource;
  std::shared_ptr<AutocompleteRequestDispatcher> autocompleteDispatcher;
  std::shared_ptr<MediaInsertionDispatcher> mediaInsertionDispatcher;
  std::shared_ptr<MediaReferenceCoordinator> mediaReferenceCoordinator;
  std::shared_ptr<assist::RichPasteDispatcher> richPasteDispatcher;
  // Answers the page's "editorStateResult" messages; none without an outbound channel.
  std::unique_ptr<EditorStateRequestCoordinator> editorStateCoordinator;

 private:
  BridgeEditorHost(Arguments arguments, EditorHostEnvironment environment);
  void build(kf::Stream<InboundMessage> inbound);
  void editorReady();
  void openExternalURL(const std::string& url);
  void answerTotalRow(const TableFormulaTotalRowRequestPayload& request);

  Arguments arguments_;
  EditorHostEnvironment environment_;
  std::shared_ptr<EditorBridgeCommands> bridge_;
  std::shared_ptr<BridgeEditEventTranslator> translator_;
  double constructedAt_ = 0;
  int64_t readyCount_ = 0;
  MainLoopStateRequestTimer stateRequestTimer_;
  kf::TaskHandle inboundTask_;
};

// The plumbing both editor hosts (main and capture bar) build the same way.
namespace host_plumbing {

// The page's edit-event translator, sending whole-document replacements to `bridge`.
[[nodiscard]] std::shared_ptr<BridgeEditEventTranslator> makePageTranslator(
    kf::Stream<InboundMessage> inbound, const std::shared_ptr<EditorBridgeCommands>& bridge);
// The theme, prefix-mapping and appearance pushers over the environment's settings.
[[nodiscard]] std::unique_ptr<EditorThemePusher> makeThemePusher(
    const std::shared_ptr<EditorBridgeCommands>& bridge, const EditorHostEnvironment& environment);
[[nodiscard]] std::unique_ptr<EditorPrefixMappingPusher> makePrefixMappingPusher(
    const std::shared_ptr<EditorBridgeCommands>& bridge, kf::Defaults& settings);
[[nodiscard]] std::unique_ptr<EditorAppearancePusher> makeAppearancePusher(
    const std::shared_ptr<EditorBridgeCommands>& bridge, kf::Defaults& settings);
// Reads one line of the translator's mirror, counted from 1; nothing once the translator is gone.
[[nodiscard]] std::function<std::optional<kf::Text>(int64_t)> mirrorLineReader(
    std::weak_ptr<BridgeEditEventTranslator> translator);

// Hands each inbound message to the host's `handle` until the stream ends or the host is gone.
template <class Host>
[[nodiscard]] kf::TaskHandle routeInbound(std::weak_ptr<Host> weak,
                                          kf::Stream<InboundMessage> messages) {
  return kf::spawnMain(
      [weak = std::move(weak), messages = std::move(messages)]() mutable -> kf::Task<> {
        while (auto message = co_await messages.next()) {
          const auto host = weak.lock();
          if (!host) co_return;
          host->handle(*message);
        }
      });
}

}  // namespace host_plumbing

}  // namespace kestrow::editor
