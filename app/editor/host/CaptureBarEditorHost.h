#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/editor/host/BridgeEditorHost.h"

namespace kestrow::editor {

// The native side of the quick-capture field: the same page as the main editor in capture-bar
// mode, with only what a capture needs (the pushers, media insertion into the staging area,
// spelling). Reports submit, escape, height and text changes, and keeps the spelling marks
// current by reading the capture text into a throw-away document. Main thread.
class CaptureBarEditorHost : public std::enable_shared_from_this<CaptureBarEditorHost> {
 public:
  using VaultURLProvider = std::function<std::optional<std::filesystem::path>()>;
  using DestinationTitleProvider = std::function<std::optional<kf::Text>()>;

  static std::shared_ptr<CaptureBarEditorHost> create(
      VaultURLProvider vaultURLProvider, DestinationTitleProvider destinationTitleProvider,
      EditorHostEnvironment environment);
  ~CaptureBarEditorHost();
  CaptureBarEditorHost(const CaptureBarEditorHost&) = delete;
  CaptureBarEditorHost& operator=(const CaptureBarEditorHost&) = delete;

  // Replaces the page's whole text.
  void setText(const kf::Text& text);
  // Loads `text` with the caret at `caretOffset`.
  void loadText(const kf::Text& text, int64_t caretOffset);
  // The capture text as a document under the key "capture-bar", read with the user's prefix
  // mapping, disabled prefixes and block setting from `settings`.
  [[nodiscard]] static std::shared_ptr<document::DocumentNode> buildDocument(
      kf::TextView text, const kf::Defaults& settings);
  void invokeConfigurableCommand(const std::string& commandId);

  // One page message, as the host's inbound loop handles it.
  void handle(const InboundMessage& message);

  [[nodiscard]] EditorBridgeCommands& bridge() const { return *bridge_; }
  [[nodiscard]] BridgeEditEventTranslator& translator() const { return *translator_; }

  std::function<void(bool hasShiftModifier)> onSubmit;
  std::function<void()> onEscape;
  std::function<void(double contentHeight)> onHeightChange;
  std::function<void(const kf::Text& text)> onTextChange;

  std::unique_ptr<EditorThemePusher> themePusher;
  std::unique_ptr<EditorPrefixMappingPusher> prefixMappingPusher;
  std::unique_ptr<EditorConfigPusher> configPusher;
  std::unique_ptr<EditorKeyboardShortcutsPusher> shortcutsPusher;
  std::unique_ptr<EditorAppearancePusher> appearancePusher;
  std::shared_ptr<MediaInsertionDispatcher> mediaInsertionDispatcher;
  std::shared_ptr<SpellingMenuController> spellingMenuController;
  std::shared_ptr<SpellingMarkDispatcher> spellingMarkDispatcher;

 private:
  CaptureBarEditorHost(DestinationTitleProvider destinationTitleProvider,
                       EditorHostEnvironment environment);
  void build(kf::Stream<InboundMessage> inbound, VaultURLProvider vaultURLProvider);
  void editorReady();
  void recheckSpelling(const kf::Text& text);
  [[nodiscard]] EditorConfig config() const;

  DestinationTitleProvider destinationTitleProvider_;
  EditorHostEnvironment environment_;
  std::shared_ptr<EditorBridgeCommands> bridge_;
  std::shared_ptr<BridgeEditEventTranslator> translator_;
  double constructedAt_ = 0;
  int64_t readyCount_ = 0;
  kf::TaskHandle inboundTask_;
};

// Connects a capture host to the capture panel's text and actions: text typed in the page is
// written into the panel's text when it differs, text set from outside reaches the page only
// when the page does not already hold it, and the formatting commands of the menus reach the
// capture page while it has focus. Main thread.
class CaptureBarEditor {
 public:
  struct Actions {
    std::function<void(bool hasShiftModifier)> onSubmit;
    std::function<void()> onEscape;
    std::function<void(double contentHeight)> onHeightChange;
  };
  // The panel's text: read and written through these two.
  struct TextBinding {
    std::function<kf::Text()> get;
    std::function<void(const kf::Text&)> set;
  };

  CaptureBarEditor(std::shared_ptr<CaptureBarEditorHost> host, TextBinding text, Actions actions);

  // The panel shows the editor: connect, then hand the page the panel's text if it differs.
  void appear();
  // The panel's text changed from outside the page.
  void boundTextChanged();
  // Some of the panel's actions came or went.
  void setActions(Actions actions);
  // A menu command while the capture field has focus: the formatting toggles go to the page;
  // whether the command was one of them.
  bool performAction(const std::string& actionRawValue);

  [[nodiscard]] CaptureBarEditorHost& host() const { return *host_; }

 private:
  void connect();

  std::shared_ptr<CaptureBarEditorHost> host_;
  TextBinding text_;
  std::shared_ptr<Actions> actions_;
};

}  // namespace kestrow::editor
