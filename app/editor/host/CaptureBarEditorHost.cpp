/*
 * Runs the native side of the quick-capture editor page and ties it to the panel's text and
 * actions. Page messages pass through the translator, which mirrors the page's text, and then
 * reach `handle`, which updates spelling and calls the host's callbacks. In the other direction,
 * text goes out through the translator, while configuration goes through pushers that start when
 * the page reports ready. `CaptureBarEditor` sits on top: it installs those callbacks and compares
 * the panel's text with the mirror before sending, so an edit does not bounce between the two.
 */
#include "app/editor/host/CaptureBarEditorHost.h"

#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "app/editor/bridge/EditorSettingsRecords.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/ShortcutStore.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Overloaded.h"

namespace kestrow::editor {

namespace {

// The function-local static is built on first use, so it does not depend on initialization order
// between source files.
const kf::Logger& log() {
  static const kf::Logger logger("CaptureBarEditorHost");
  return logger;
}

}  // namespace

// Construction has two phases because `build` calls `weak_from_this`, which yields a usable
// pointer only once a `shared_ptr` owns the host. Plain `new` is needed since `make_shared` cannot
// reach the private constructor.
std::shared_ptr<CaptureBarEditorHost> CaptureBarEditorHost::create(
    VaultURLProvider vaultURLProvider, DestinationTitleProvider destinationTitleProvider,
    EditorHostEnvironment environment) {
  kf::assertMain();
  // Without a page stream the host only sends (a stream whose sender is gone ends at once).
  kf::Stream<InboundMessage> inbound = environment.inbound ? std::move(*environment.inbound)
                                                           : kf::makeStream<InboundMessage>().first;
  // A moved-from optional still counts as engaged, so it is cleared before the environment is
  // stored; otherwise the host would keep a spent stream that looks present.
  environment.inbound.reset();
  std::shared_ptr<CaptureBarEditorHost> host(new CaptureBarEditorHost(
      std::move(destinationTitleProvider), std::move(environment).withDefaults()));
  host->build(std::move(inbound), std::move(vaultURLProvider));
  return host;
}

// `bridge_` and `constructedAt_` read the member `environment_`, not the parameter, which has been
// moved from by then. This relies on `environment_` being declared before both of them in the
// class.
CaptureBarEditorHost::CaptureBarEditorHost(DestinationTitleProvider destinationTitleProvider,
                                           EditorHostEnvironment environment)
    : destinationTitleProvider_(std::move(destinationTitleProvider)),
      environment_(std::move(environment)),
      bridge_(environment_.bridge),
      constructedAt_(environment_.uptime()) {}

CaptureBarEditorHost::~CaptureBarEditorHost() { inboundTask_.cancel(); }

// Built anew on each call, for the config pusher as well as for `editorReady`. An empty title
// provider is replaced by one that returns nothing, so the callee is never handed an empty
// function.
EditorConfig CaptureBarEditorHost::config() const {
  kf::Defaults& settings = *environment_.settings;
  return currentEditorConfig(
      settings, true, [&settings] { return assist::loadDisabledPrefixes(settings); },
      destinationTitleProvider_ ? destinationTitleProvider_
                                : DestinationTitleProvider([] { return std::nullopt; }));
}

void CaptureBarEditorHost::build(kf::Stream<InboundMessage> inbound,
                                 VaultURLProvider vaultURLProvider) {
  kf::Defaults& settings = *environment_.settings;
  const std::weak_ptr<CaptureBarEditorHost> weak = weak_from_this();
  const std::shared_ptr<EditorBridgeCommands> bridge = bridge_;

  // The translator takes the only inbound stream, so it has to exist before media insertion, the
  // spelling menu and the routing loop, which all draw on it.
  translator_ = host_plumbing::makePageTranslator(std::move(inbound), bridge);
  themePusher = host_plumbing::makeThemePusher(bridge_, environment_);
  prefixMappingPusher = host_plumbing::makePrefixMappingPusher(bridge_, settings);
  configPusher = std::make_unique<EditorConfigPusher>(
      bridge_,
      [weak] {
        const auto host = weak.lock();
        return host ? host->config() : EditorConfig{};
      },
      settings);
  shortcutsPusher = std::make_unique<EditorKeyboardShortcutsPusher>(
      bridge_,
      [store = environment_.shortcutStore] {
        return editorShortcutBindings(formattingActions(), *store);
      },
      settings);
  appearancePusher = host_plumbing::makeAppearancePusher(bridge_, settings);

  const auto gateway = std::make_shared<StagingMediaStorageGateway>(
      std::move(vaultURLProvider), stagedMediaNotificationPoster());
  mediaInsertionDispatcher = MediaInsertionDispatcher::create(
      bridge_, translator_->inboundMessages(), gateway, [] { return true; }, [] {});

  // Without a spell engine both spelling members stay null, which is why each use elsewhere tests
  // them first.
  if (environment_.spellEngine) {
    spellingMenuController = SpellingMenuController::create(
        *bridge_, environment_.spellEngine, IgnoredSpellingWords::shared(),
        host_plumbing::mirrorLineReader(translator_));
    spellingMarkDispatcher = SpellingMarkDispatcher::create(
        *bridge_, environment_.spellEngine, SpellingMarkDispatcherOptions{.settings = &settings});
  }

  // Comes last so that the services `handle` and `editorReady` dereference exist before a message
  // is routed. The loop holds the host weakly, and the destructor cancels it.
  inboundTask_ = host_plumbing::routeInbound(weak, translator_->inboundMessages());
}

// The parser and its options are made from `settings` on every call, so a changed prefix mapping
// or block setting applies from the next check on.
std::shared_ptr<document::DocumentNode> CaptureBarEditorHost::buildDocument(
    kf::TextView text, const kf::Defaults& settings) {
  const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::storedPrefixMapping(settings)));
  return builder.build(text, document::DocumentID{u"capture-bar"},
                       document::ParseOptions{
                           .lockedTypes = assist::loadDisabledPrefixes(settings),
                           .blocksDisabled = settings.boolForKey("multiLineBlocksDisabled"),
                       });
}

// Empty text is skipped here; both callers have already reset the dispatcher.
void CaptureBarEditorHost::recheckSpelling(const kf::Text& text) {
  if (!spellingMarkDispatcher || text.empty()) return;
  spellingMarkDispatcher->update(buildDocument(text, *environment_.settings), text, std::nullopt);
}

// The reset precedes the new text and the check follows it. The check uses the argument itself, so
// it does not wait for the page to report the change.
void CaptureBarEditorHost::setText(const kf::Text& text) {
  kf::assertMain();
  if (spellingMarkDispatcher) spellingMarkDispatcher->reset();
  translator_->setDoc(text);
  recheckSpelling(text);
}

void CaptureBarEditorHost::loadText(const kf::Text& text, int64_t caretOffset) {
  kf::assertMain();
  if (spellingMarkDispatcher) spellingMarkDispatcher->reset();
  // A zero-length span makes the selection a plain caret; `caretOffset` is passed on as given.
  translator_->loadDocument(text, {SelectionSpan{.location = caretOffset, .length = 0}},
                            std::nullopt, std::nullopt, 0);
  recheckSpelling(text);
}

void CaptureBarEditorHost::invokeConfigurableCommand(const std::string& commandId) {
  bridge_->invokeConfigurableCommand(commandId);
}

void CaptureBarEditorHost::handle(const InboundMessage& message) {
  kf::assertMain();
  // The overload for a concrete payload type wins over the generic one at the end, which ignores
  // the remaining types. A new payload type therefore compiles without a handler and is silently
  // dropped.
  std::visit(kf::Overloaded{
                 [&](const TextChangedPayload&) {
                   // The text comes from the translator's mirror, not from the payload. Unlike in
                   // `recheckSpelling`, empty text is passed to the spelling update too.
                   const kf::Text text = translator_->currentText();
                   if (onTextChange) onTextChange(text);
                   if (spellingMarkDispatcher) {
                     spellingMarkDispatcher->update(buildDocument(text, *environment_.settings),
                                                    text, std::nullopt);
                   }
                 },
                 [&](const CaptureBarSubmitPayload& submit) {
                   if (onSubmit) onSubmit(submit.hasShiftModifier);
                 },
                 [&](const CaptureBarHeightChangedPayload& height) {
                   if (onHeightChange) onHeightChange(height.contentHeight);
                 },
                 [&](const CaptureBarEscape&) {
                   if (onEscape) onEscape();
                 },
                 [&](const SpellingMenuRequestedPayload& request) {
                   if (spellingMenuController) spellingMenuController->receive(request);
                 },
                 [&](const OpenExternalURLPayload& link) {
                   // Unlike the main editor, a text that is no URL is dropped without a log.
                   if (externalLinkDecision(link.url) == ExternalLinkDecision::open) {
                     environment_.linkLauncher->open(link.url);
                   }
                 },
                 [&](const EditorReady&) { editorReady(); },
                 [](const auto&) {},
             },
             message.payload);
}

// Runs for each ready message, so a service started here must accept repeated `start` calls. The
// count rises first: the initial load passes 1, and a reload passes 2, which makes
// `configureReadyPage` send the mirrored document again.
void CaptureBarEditorHost::editorReady() {
  ++readyCount_;
  // Measured from the host's construction: built at 10.0 s and ready at 10.25 s logs 250 ms. After
  // a reload the figure still counts from construction, not from the reload.
  const auto elapsedMs = static_cast<long>((environment_.uptime() - constructedAt_) * 1000);
  log().info("captureBar editorReady in {} ms", elapsedMs);

  configureReadyPage(*bridge_, environment_, *prefixMappingPusher, config(),
                     editorShortcutBindings(formattingActions(), *environment_.shortcutStore),
                     *translator_, readyCount_);

  themePusher->start();
  prefixMappingPusher->start();
  configPusher->start();
  shortcutsPusher->start();
  appearancePusher->start();
  mediaInsertionDispatcher->start();
  if (spellingMarkDispatcher) spellingMarkDispatcher->start();
}

CaptureBarEditor::CaptureBarEditor(std::shared_ptr<CaptureBarEditorHost> host, TextBinding text,
                                   Actions actions)
    : host_(std::move(host)),
      text_(std::move(text)),
      actions_(std::make_shared<Actions>(std::move(actions))) {}

// Assigns over the host's callbacks, so calling it again is harmless. The text binding is copied
// into its callback, whereas the actions are held weakly and become no-ops once this editor is
// gone.
void CaptureBarEditor::connect() {
  host_->onTextChange = [text = text_](const kf::Text& pageText) {
    // Skips the write when the panel already holds the text, as when the page reports text the
    // panel has just sent.
    if (text.get() != pageText) text.set(pageText);
  };
  // The host calls through the shared actions, so replacing them needs no reconnection of a
  // stale copy; each call checks the action is present at that moment.
  const std::weak_ptr<Actions> actions = actions_;
  host_->onSubmit = [actions](bool shift) {
    if (const auto a = actions.lock(); a && a->onSubmit) a->onSubmit(shift);
  };
  host_->onEscape = [actions] {
    if (const auto a = actions.lock(); a && a->onEscape) a->onEscape();
  };
  host_->onHeightChange = [actions](double height) {
    if (const auto a = actions.lock(); a && a->onHeightChange) a->onHeightChange(height);
  };
}

// Connects first, so the callbacks are in place before any text is sent.
void CaptureBarEditor::appear() {
  connect();
  boundTextChanged();
}

// When typing makes the page's text "ab", `onTextChange` stores "ab" in the panel; a resulting
// call here finds the mirror equal and leaves the page alone.
void CaptureBarEditor::boundTextChanged() {
  const kf::Text text = text_.get();
  if (text != host_->translator().currentText()) host_->setText(text);
}

// Assigns into the existing shared object instead of replacing it, so the weak pointers held by
// the host's callbacks stay valid.
void CaptureBarEditor::setActions(Actions actions) {
  *actions_ = std::move(actions);
  connect();
}

// An unknown name or a non-formatting action returns false and sends nothing. True means the
// command was handed to the page, not that the page acted on it.
bool CaptureBarEditor::performAction(const std::string& actionRawValue) {
  const std::optional<shortcuts::AppAction> action =
      shortcuts::appActionFromRawValue(actionRawValue);
  if (!action || !shortcuts::isFormatCommand(*action)) return false;
  host_->invokeConfigurableCommand(actionRawValue);
  return true;
}

}  // namespace kestrow::editor
