#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/bridge/EditorInbound.h"
#include "app/editor/bridge/EditorOutbound.h"
#include "app/editor/bridge/InboundMessage.h"
#include "platform/base/Stream.h"

using GdkEvent = struct _GdkEvent;
using GtkWidget = struct _GtkWidget;
using WebKitWebView = struct _WebKitWebView;

namespace kestrow::editor {

class WebViewPageChannel;
struct PageFlush;

// One editor's web view and both directions of its message protocol. The view shows only the
// bundled editor page, served from the resources folder ("EditorWeb/editor.html") under a
// private URI scheme; the page posts to the "bridge" message handler and every body is decoded
// and delivered on the inbound stream in arrival order. Page calls go through the executor and
// wait for the page's first "editorReady".
//
// Navigation: only the bundled page loads; an activated http, https, mailto or tel link opens
// in the user's browser; everything else, new windows included, is refused. Messages count
// only while the view shows the page. When the web process dies the page is loaded again and
// the termination handler is told, so the owner can put the document back after the next
// "editorReady".
//
// Main thread only. Messages that arrive after the bridge is gone are ignored.
class EditorBridge : public EditorBridgeCommands {
 public:
  static constexpr std::string_view pageScheme = "kestrow-editor";
  static constexpr std::string_view pageURI = "kestrow-editor://page/editor.html";

  EditorBridge();
  ~EditorBridge() override;
  EditorBridge(const EditorBridge&) = delete;
  EditorBridge& operator=(const EditorBridge&) = delete;

  // Starts loading the page once; when the page is missing, logs it and tries again next call.
  void loadBundle();
  [[nodiscard]] bool hasLoadedBundle() const { return hasLoadedBundle_; }

  // The stream of decoded page messages; read once, by the owner that hands it to the
  // edit-event translator.
  [[nodiscard]] kf::Stream<InboundMessage> takeInboundStream();
  [[nodiscard]] EditorOutbound& outbound() { return outbound_; }
  [[nodiscard]] WebKitJSExecutor& jsExecutor() { return jsExecutor_; }
  [[nodiscard]] GtkWidget* widget() const;
  [[nodiscard]] WebKitWebView* webView() const { return webView_; }

  // Ctrl+V / Ctrl+Shift+V reach this first (plainText for the latter); answering true means it
  // pasted, false lets the page paste as usual. A handler that claims the key keeps `inFlight`
  // (on any thread) until what it pastes has been handed to the page, or given up: a flush
  // waits for every paste in flight.
  using PasteHandler = std::function<bool(bool plainText, std::shared_ptr<const void> inFlight)>;
  void setPasteHandler(PasteHandler handler);
  // Opens an activated link; by default in the user's browser.
  void setLinkOpener(std::function<void(const std::string& uri)> opener);
  // Called after the page was reloaded because its web process died.
  void setWebProcessTerminatedHandler(std::function<void()> handler);

  // Asks the page to hand over the input it holds (keystrokes it saw but has not posted yet) and
  // runs `done` once the page has answered and what it posted before the answer has been
  // consumed, or after `timeoutSeconds` when the page does not answer; a timeout is logged as an
  // error. A page that never got ready holds no input: `done` runs on the next turn. `done` runs
  // once, on the main thread, also when the bridge is gone by then.
  void flushPageInput(std::function<void()> done, double timeoutSeconds);
  // Key presses handed on to the page since it was loaded.
  [[nodiscard]] int64_t keysHandedOn() const { return keysForwarded_; }
  // Pastes the paste handler claimed and still holds.
  [[nodiscard]] int64_t pastesInFlight() const { return pastesInFlight_->load(); }

  // One posted body as JSON text: decoded and delivered, or logged and dropped.
  void handleInbound(std::string_view bodyJson);

  // EditorBridgeCommands
  void setDoc(kf::TextView text, UndoHistory history) override;
  void loadDocument(kf::TextView text, const std::vector<SelectionRange>& ranges, double mainIndex,
                    double scrollY, const std::optional<std::string>& saveKey,
                    const std::optional<std::string>& loadKey) override;
  void setSelection(const std::vector<SelectionRange>& ranges, double mainIndex) override;
  void setNoteTitle(kf::TextView title) override;
  void setEditable(bool editable) override;
  void focusTitle() override;
  void pasteText(kf::TextView text) override;
  void replaceLine(double lineNumber, kf::TextView newText) override;
  void insertLineBelow(double lineNumber, kf::TextView text) override;
  void deleteLine(double lineNumber) override;
  void replaceLineRange(double line, double from, double to, kf::TextView text) override;
  void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& ops) override;
  void setActionLineResolutions(const std::vector<ActionLineResolution>& resolutions) override;
  void replaceActionLineResolutions(double fromLine, double toLine,
                                    const std::vector<ActionLineResolution>& resolutions) override;
  void setMediaLineStates(const std::vector<MediaLineState>& states) override;
  void setRemovedLines(const std::vector<int64_t>& lines) override;
  void setNoteLinkValidity(const std::vector<kf::Text>& missingTargets) override;
  void setSpellingMarks(const std::vector<SpellingMarkOp>& ops) override;
  void setInitialConfig(const ThemeTokens& themeTokens, const ThemeOverrides& themeOverrides,
                        bool themeIsDark, const EditorAppearance& appearance,
                        const std::vector<PrefixMappingEntry>& prefixMappingEntries,
                        const std::optional<std::string>& prefixMappingEscape,
                        const EditorConfig& config,
                        const std::vector<EditorShortcutBinding>& shortcuts) override;
  void setTheme(const ThemeTokens& tokens, const ThemeOverrides& themeOverrides,
                bool isDark) override;
  void setEditorAppearance(const EditorAppearance& appearance) override;
  void setPrefixMapping(const std::vector<PrefixMappingEntry>& entries,
                        const std::optional<std::string>& escape) override;
  void setEditorConfig(const EditorConfig& config) override;
  void setEditorShortcuts(const std::vector<EditorShortcutBinding>& bindings) override;
  void invokeConfigurableCommand(const std::string& commandId) override;
  void dispatchViewCommand(const ViewCommandPayload& payload) override;
  void setFindQuery(kf::TextView query, bool caseSensitive) override;
  void findNextMatch() override;
  void findPreviousMatch() override;
  void setAutocompleteOptions(const std::string& requestId,
                              const std::optional<AutocompleteResult>& result) override;
  void setMediaInsertionResult(const std::string& requestId,
                               const std::optional<MediaInsertionResult>& result) override;
  void setTableFormulaTotalRowResult(const std::string& requestId,
                                     const std::optional<kf::Text>& row) override;

 private:
  struct Signals;
  friend struct Signals;

  // Whether the view shows the bundled page, read from its address.
  bool readShowsPage() const;
  void askPageForInput(const std::shared_ptr<PageFlush>& flush, int64_t keys);
  // Whether `event` is a key press let through before, now on its way back (see
  // `keysLetThrough_`).
  bool isKeyComingBack(GdkEvent* event) const;
  void rememberKeyLetThrough(GdkEvent* event);

  WebKitWebView* webView_ = nullptr;  // owned (one reference)
  // `readShowsPage()` as the view's address last changed: every message from the page asks it.
  bool showsPage_ = false;
  std::shared_ptr<WebViewPageChannel> channel_;
  WebKitJSExecutor jsExecutor_;
  EditorOutbound outbound_;
  std::optional<kf::Stream<InboundMessage>> inboundStream_;
  kf::StreamSender<InboundMessage> inboundContinuation_;
  EditorInbound inbound_;
  bool hasLoadedBundle_ = false;
  int64_t flushRequests_ = 0;
  // Key presses handed on to the page since it was loaded.
  int64_t keysForwarded_ = 0;
  // The key presses last handed on, a reference held on each. WebKit puts a key the page did
  // not handle back on the display's queue, the same event, for the toolkit's own bindings, and
  // it passes the view's key controller again: it is neither counted again (a flush would wait
  // for a key the page never gets) nor offered to the paste handler again. A key the page
  // handled never comes back, and makes way for later ones.
  std::deque<GdkEvent*> keysLetThrough_;
  PasteHandler pasteHandler_;
  // Shared with the claims handed out, which may outlive the bridge.
  std::shared_ptr<std::atomic<int64_t>> pastesInFlight_ = std::make_shared<std::atomic<int64_t>>(0);
  std::function<void(const std::string&)> linkOpener_;
  std::function<void()> terminatedHandler_;
};

}  // namespace kestrow::editor
