/*
 * Builds and wires the parts that serve one editor page, then routes the page's messages to them.
 * An instance comes from create(), which fills gaps in the environment and calls build(); that
 * gives the inbound stream to the translator, and the other readers subscribe through the
 * translator. Outbound traffic goes through one shared bridge. The pushers and several dispatchers
 * stay idle until the page reports ready, when editorReady() sends the initial configuration and
 * then starts them. Parts that need the host back hold it weakly, and parts whose collaborator was
 * not supplied stay null and are checked before use.
 */
#include "app/editor/host/BridgeEditorHost.h"

#include <algorithm>
#include <utility>

#include "app/editor/assist/AutocompleteController.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/editor/bridge/EditorSettingsRecords.h"
#include "app/editor/host/TableFormulaCells.h"
#include "app/editor/paste/RichPasteTransformers.h"
#include "app/editor/services/CodeBlockHighlightCache.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "app/editor/spelling/SpellingMenuController.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Overloaded.h"
#include "platform/base/Task.h"

namespace kestrow::editor {

namespace {

// A function-local static, so the logger is built on first use and does not depend on the
// initialisation order of other files.
const kf::Logger& log() {
  static const kf::Logger logger("BridgeEditorHost");
  return logger;
}

}  // namespace

// Consumes the environment and fills only what the caller left empty, so a supplied value always
// wins. After it, settings, systemColors, shortcutStore, themeProvider and uptime can be used
// without a null check, which the rest of the host relies on. The clipboard, spellEngine and
// outbound members get no default and still need one.
EditorHostEnvironment EditorHostEnvironment::withDefaults() && {
  EditorHostEnvironment environment = std::move(*this);
  if (!environment.linkLauncher) environment.linkLauncher = desktopLinkLauncher();
  if (!environment.settings) environment.settings = &shortcuts::appUserDefaults();
  // Provider and change signal are defaulted as a pair. A caller that supplies its own provider
  // keeps its own themeChanged, even a null one, rather than hearing changes of a theme it does
  // not show; makeThemePusher copes with the null.
  if (!environment.themeProvider) {
    environment.themeProvider = [] { return themes::ThemeManager::shared().currentTheme(); };
    environment.themeChanged = &themes::ThemeManager::shared().currentThemeChanged();
  }
  if (!environment.systemColors) environment.systemColors = &themes::SystemColors::shared();
  if (!environment.shortcutStore) environment.shortcutStore = &shortcuts::ShortcutStore::shared();
  if (!environment.uptime) {
    // Nanoseconds become seconds: 2,500,000,000 gives 2.5. editorReady() multiplies differences of
    // this value by 1000 to get milliseconds.
    environment.uptime = [] { return static_cast<double>(kf::uptimeNanoseconds()) / 1e9; };
  }
  return environment;
}

// Creation has two steps because build() calls weak_from_this(), which yields an empty pointer
// until a shared_ptr owns the object. Doing that work in the constructor would leave the callbacks
// with a host they could never lock.
std::shared_ptr<BridgeEditorHost> BridgeEditorHost::create(Arguments arguments,
                                                           EditorHostEnvironment environment) {
  kf::assertMain();
  // Without a page stream the host only sends (a stream whose sender is gone ends at once).
  kf::Stream<InboundMessage> inbound = environment.inbound ? std::move(*environment.inbound)
                                                           : kf::makeStream<InboundMessage>().first;
  // Moving out of an optional leaves it engaged with a moved-from stream, so it is emptied before
  // the environment is stored in the host.
  environment.inbound.reset();
  std::shared_ptr<BridgeEditorHost> host(
      new BridgeEditorHost(std::move(arguments), std::move(environment).withDefaults()));
  host->build(std::move(inbound));
  return host;
}

// Members initialise in declaration order, not in the order written here. prefixMapping has to be
// declared before arguments_, which moves from the parameter it copies, and environment_ before
// bridge_ and constructedAt_, which read it.
BridgeEditorHost::BridgeEditorHost(Arguments arguments, EditorHostEnvironment environment)
    : prefixMapping(arguments.prefixMapping),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      bridge_(environment_.bridge),
      constructedAt_(environment_.uptime()) {}

// The routing task was given only a weak pointer, so it does not keep the host alive; the cancel
// ends it along with the host.
BridgeEditorHost::~BridgeEditorHost() { inboundTask_.cancel(); }

// The order matters: the translator comes first because later parts take streams or weak
// references from it, mediaSource precedes the two dispatchers that use it, and inbound routing
// comes last because handle() uses parts such as codeBlockDispatcher without a null check.
void BridgeEditorHost::build(kf::Stream<InboundMessage> inbound) {
  // Many callbacks below capture this reference, so the settings store has to outlive the host and
  // the parts built here.
  kf::Defaults& settings = *environment_.settings;
  // The callbacks are stored in parts the host itself owns. Capturing a shared_ptr there would
  // form a cycle and the host would never be destroyed.
  const std::weak_ptr<BridgeEditorHost> weak = weak_from_this();
  const std::shared_ptr<EditorBridgeCommands> bridge = bridge_;

  // The page's stream is moved into the translator. Other consumers subscribe with
  // translator_->inboundMessages() instead of reading the original stream.
  translator_ = host_plumbing::makePageTranslator(std::move(inbound), bridge);
  themePusher = host_plumbing::makeThemePusher(bridge_, environment_);
  prefixMappingPusher = host_plumbing::makePrefixMappingPusher(bridge_, settings);
  configPusher = std::make_unique<EditorConfigPusher>(
      bridge_,
      [&settings] {
        // The config is computed on each call, so it reflects the settings at that moment and not
        // those at construction.
        return currentEditorConfig(settings, false,
                                   [&settings] { return assist::loadDisabledPrefixes(settings); });
      },
      settings);
  shortcutsPusher = std::make_unique<EditorKeyboardShortcutsPusher>(
      bridge_, [store = environment_.shortcutStore] { return mainEditorShortcutBindings(*store); },
      settings);
  appearancePusher = host_plumbing::makeAppearancePusher(bridge_, settings);
  codeBlockDispatcher = std::make_unique<CodeBlockHighlightDispatcher>(
      bridge_, [](kf::TextView code, std::optional<kf::TextView> hint) {
        return defaultCodeHighlighter(code, hint);
      });
  // Lets the dispatcher ask whether a language's grammar is ready and have a missing one prepared
  // away from the main thread.
  codeBlockDispatcher->setGrammarBuilder(
      {.isBuilt =
           [](kf::TextView hint) { return highlighting::LanguageRegistry::shared().isBuilt(hint); },
       .build =
           [](kf::Text hint, std::function<void()> built) {
             // The hint is owned by the task because the work outlasts this call. The
             // configuration is requested for its effect on the shared registry, so its result is
             // dropped, and built() runs only after the background step has finished.
             kf::spawnMain([hint = std::move(hint), built = std::move(built)]() -> kf::Task<> {
               // The task keeps its captures until it ends: the worker reads them in place.
               co_await kf::onBackground(kf::TaskPriority::utility, [&hint] {
                 (void)highlighting::LanguageRegistry::shared().configuration(hint);
               });
               built();
             });
           }});
  actionLineStateProjector = std::make_unique<ActionLineStateProjector>(bridge_);
  findLineStateProjector = std::make_unique<FindLineStateProjector>(
      FindLineStateProjector::Providers{
          .prefixMapping =
              [weak] {
                // Reads the host's mapping at call time, so a later change to that member is seen;
                // once the host is gone the default mapping stands in.
                const auto host = weak.lock();
                return host ? host->prefixMapping : markup::PrefixMapping::defaultMapping();
              },
          .inlineFormattingDisabled = arguments_.inlineFormattingDisabledProvider,
          .smartTypography = arguments_.smartTypographyProvider,
          .typographyLocale = arguments_.typographyLocaleProvider,
          .vaultURL = arguments_.vaultURLProvider,
          .disabledPrefixes = [&settings] { return assist::loadDisabledPrefixes(settings); },
      },
      settings);
  const std::weak_ptr<BridgeEditEventTranslator> weakTranslator = translator_;
  mediaValidityProjector = MediaValidityProjector::create(
      bridge_, arguments_.vaultURLProvider, [weakTranslator]() -> int64_t {
        // The sequence is read afresh on each call and becomes 0 once the translator is gone.
        const auto translator = weakTranslator.lock();
        return translator ? static_cast<int64_t>(translator->currentSequence()) : 0;
      });
  noteLinkValidityProjector = std::make_unique<NoteLinkValidityProjector>(bridge_);
  removedLineProjector = std::make_unique<RemovedLineProjector>(bridge_);

  // One reader of the translator's mirrored text, shared by the spelling menu, autocomplete and
  // the media reference coordinator, so all three see the same current lines.
  const auto mirrorLine = host_plumbing::mirrorLineReader(weakTranslator);
  // Without a spelling engine both spelling members stay null, which is why handle() and
  // editorReady() test them.
  if (environment_.spellEngine) {
    spellingMarkDispatcher = SpellingMarkDispatcher::create(
        *bridge_, environment_.spellEngine, SpellingMarkDispatcherOptions{.settings = &settings});
    spellingMenuController = SpellingMenuController::create(
        *bridge_, environment_.spellEngine, IgnoredSpellingWords::shared(), mirrorLine);
  }

  mediaSource = std::make_shared<assist::MediaSource>(arguments_.vaultURLProvider);
  // The engine and the dispatcher's own mapping are made from the same prefix mapping and have to
  // stay in step; updateEngine() replaces both together for that reason.
  autocompleteDispatcher = AutocompleteRequestDispatcher::create(
      bridge_, translator_->inboundMessages(),
      assist::makeAutocompleteEngine(arguments_.prefixMapping),
      AutocompleteRequestDispatcher::Providers{
          .fuzzyTargetSnapshot = arguments_.fuzzyTargetSnapshotProvider,
          .enabledKinds = arguments_.enabledKindsProvider,
          .noteTitles = arguments_.noteTitlesProvider,
          .headingsForTarget = arguments_.headingsForTarget,
          .textLine = mirrorLine,
      },
      mediaSource, arguments_.prefixMapping,
      // Gregorian whatever the locale's calendar: the instant is written into a timer line,
      // which reads Gregorian years.
      autocomplete::TimerInstantNowSource([] { return kf::Date::now(); },
                                          kf::Calendar::gregorian()),
      &settings);

  // A single gateway is shared by media insertion, the reference coordinator and rich paste.
  const auto gateway = std::make_shared<LiveMediaStorageGateway>(arguments_.vaultURLProvider);
  // With no isEditable callback the editor counts as editable. The callback is asked once, here;
  // the dispatchers below read the member on each call, so later assignments to it take effect.
  editable = arguments_.isEditable ? arguments_.isEditable() : true;
  mediaInsertionDispatcher = MediaInsertionDispatcher::create(
      bridge_, translator_->inboundMessages(), gateway,
      [weak] {
        // A host that is already gone counts as not editable, so a late request is refused.
        const auto host = weak.lock();
        return host && host->editable;
      },
      [source = std::weak_ptr<assist::MediaSource>(mediaSource)] {
        // The weak capture lets this callback outlive the media source; it then does nothing.
        if (const auto media = source.lock()) media->invalidateCache();
      });
  mediaReferenceCoordinator = MediaReferenceCoordinator::create(
      gateway, arguments_.vaultURLProvider,
      [&settings] { return markup::storedPrefixMapping(settings); },
      [bridge](int64_t lineNumber, const kf::Text& text) {
        // This lambda shares ownership of the bridge, so it stays usable without the host. The
        // line number travels as a double, which is exact for integers up to 2^53.
        bridge->replaceLine(static_cast<double>(lineNumber), text);
      },
      mirrorLine);

  richPasteDispatcher = assist::RichPasteDispatcher::create({
      .bridge = bridge_,
      .mediaGateway = gateway,
      .isEditable =
          [weak] {
            const auto host = weak.lock();
            return host && host->editable;
          },
      .openNotePath = arguments_.openNotePath,
      .prefixMapping = [&settings] { return markup::storedPrefixMapping(settings); },
      .clock = nullptr,
      .reportRefusal = environment_.reportPasteRefusal,
  });
  // The default table format is looked up when a transformer asks for it, so a changed setting
  // applies without registering again.
  registerRichPasteTransformers(*richPasteDispatcher, [&settings] {
    return rendered::RenderSettings::readDefaultTableFormat(settings);
  });
  // The coordinator exists only when there is an outbound channel to ask through; otherwise
  // handle() drops editor state results.
  if (environment_.outbound != nullptr) {
    editorStateCoordinator =
        std::make_unique<EditorStateRequestCoordinator>(*environment_.outbound, stateRequestTimer_);
  }

  // Routing starts once the members above are in place, as the messages it delivers to handle()
  // reach straight into them.
  inboundTask_ = host_plumbing::routeInbound(weak, translator_->inboundMessages());
}

// The fallback runs when there is no clipboard or when the dispatcher reports the paste as not
// handled; a handled paste never triggers it. An empty fallback is allowed, and an unhandled paste
// then has no further effect.
void BridgeEditorHost::paste(bool plainText, std::function<void()> fallback) {
  const auto clipboard = environment_.clipboard ? environment_.clipboard() : nullptr;
  if (!clipboard) {
    if (fallback) fallback();
    return;
  }
  // The fallback moves into this closure, so the parameter must not be used after this line. The
  // closure itself is moved into whichever paste call is chosen.
  auto done = [fallback = std::move(fallback)](bool handled) {
    if (!handled && fallback) fallback();
  };
  if (plainText) {
    richPasteDispatcher->pastePlainText(clipboard, std::move(done));
  } else {
    richPasteDispatcher->handlePaste(clipboard, std::move(done));
  }
}

// Unlike paste(), this has no fallback: a missing clipboard ends it silently and the outcome of
// the paste is discarded.
void BridgeEditorHost::pastePlainText() {
  if (const auto clipboard = environment_.clipboard ? environment_.clipboard() : nullptr) {
    richPasteDispatcher->pastePlainText(clipboard, [](bool) {});
  }
}

void BridgeEditorHost::invokeConfigurableCommand(const std::string& commandId) {
  bridge_->invokeConfigurableCommand(commandId);
}

void BridgeEditorHost::scrollEditorTo(int64_t line) {
  bridge_->dispatchViewCommand(ViewCommandPayload::scrollToLine(static_cast<double>(line)));
}

void BridgeEditorHost::scrollEditorToY(double y) {
  bridge_->dispatchViewCommand(ViewCommandPayload::scrollToY(y));
}

// Turns location and length into anchor and head: location 5 with length 3 becomes anchor 5, head
// 8. With a non-negative length the head is at the end, so the direction of a backward selection
// is not carried. A zero length gives a caret.
void BridgeEditorHost::setSelection(const std::vector<EditorSelectionRange>& ranges,
                                    int64_t mainIndex) {
  std::vector<SelectionRange> selection;
  selection.reserve(ranges.size());
  for (const EditorSelectionRange& range : ranges) {
    selection.push_back(SelectionRange{.anchor = static_cast<double>(range.location),
                                       .head = static_cast<double>(range.location + range.length)});
  }
  bridge_->setSelection(selection, static_cast<double>(mainIndex));
}

// Dispatches on the payload's type, on the main thread only. Exact overloads win over the generic
// one at the end, so a payload type added later compiles without a case here and is silently
// ignored until it gets one. The callbacks from arguments_ are optional, hence the test before
// each call.
void BridgeEditorHost::handle(const InboundMessage& message) {
  kf::assertMain();
  std::visit(
      kf::Overloaded{
          [&](const ViewportChangedPayload& viewport) {
            // The highlighter and the spelling marks get the same visible range; the spelling
            // dispatcher takes its two ends through separate setters.
            codeBlockDispatcher->setViewport(viewport.fromLine, viewport.toLine);
            if (spellingMarkDispatcher) {
              spellingMarkDispatcher->setViewportFromLine(viewport.fromLine);
              spellingMarkDispatcher->setViewportToLine(viewport.toLine);
            }
          },
          [&](const TableFormulaTotalRowRequestPayload& request) { answerTotalRow(request); },
          [&](const NoteTitleChangedPayload& title) {
            if (arguments_.onNoteTitleChanged) arguments_.onNoteTitleChanged(title.title);
          },
          [&](const NoteTitleEditActionPayload& action) {
            if (arguments_.onNoteTitleEditAction) {
              arguments_.onNoteTitleEditAction(action.action, action.title);
            }
          },
          [&](const ScrollRenderedPayload& scroll) {
            if (arguments_.onScrollRendered) arguments_.onScrollRendered(scroll.delta);
          },
          [&](const ScrollRenderedHoldPayload& hold) {
            if (arguments_.onScrollRenderedHold) {
              arguments_.onScrollRenderedHold(hold.direction, hold.phase);
            }
          },
          [&](const FindResultsChangedPayload& results) {
            // This callback is a member of the host, not part of arguments_, so it can be set or
            // replaced after creation.
            if (onFindResultsChanged) onFindResultsChanged(results.count, results.currentIndex);
          },
          [&](const TitleMetricsChangedPayload& metrics) {
            if (arguments_.onTitleMetricsChanged)
              arguments_.onTitleMetricsChanged(metrics.capTopPx);
          },
          [&](const SpellingMenuRequestedPayload& request) {
            if (spellingMenuController) spellingMenuController->receive(request);
          },
          [&](const OpenExternalURLPayload& link) { openExternalURL(link.url); },
          [&](const EditorStateResultPayload& result) {
            if (editorStateCoordinator) editorStateCoordinator->resolve(result);
          },
          [&](const EditorReady&) { editorReady(); },
          [&](const PaintedPayload&) {
            kf::Signpost::event(log(), "EditorDocumentDrawn");
            kf::NotificationCenter::shared().post(std::string(documentPaintedNotification));
          },
          // Read by the translator or another subscriber, or meant for the capture bar.
          [](const auto&) {},
      },
      message.payload);
}

// Brings a page that has just become ready up to date: the whole configuration first, then, for a
// repeated ready, the document. With readyCount 1 only the configuration goes out; with 2 the page
// has started over, and its text, selection and scroll offset are sent again from the translator.
// The environment must already have its defaults, since settings, themeProvider and systemColors
// are used unchecked.
void configureReadyPage(EditorBridgeCommands& bridge, const EditorHostEnvironment& environment,
                        const EditorPrefixMappingPusher& prefixes, const EditorConfig& config,
                        const std::vector<EditorShortcutBinding>& shortcuts,
                        const BridgeEditEventTranslator& translator, int64_t readyCount) {
  const kf::Defaults& settings = *environment.settings;
  const themes::Theme theme = environment.themeProvider();
  const double opacity = windowOpacityFromDefaults(settings);
  // Taken once, so that the entries and the escape sent below belong to the same payload.
  const EditorPrefixMappingPusher::Payload mapping = prefixes.initialPayload();
  bridge.setInitialConfig(EditorThemePusher::themeTokens(theme, opacity, *environment.systemColors),
                          EditorThemePusher::themeOverrides(theme, *environment.systemColors),
                          theme.isDark, editorAppearance(settings), mapping.entries, mapping.escape,
                          config, shortcuts);
  if (readyCount > 1) {
    // Text, ranges, main index and scroll offset come from one restore value and so describe the
    // same state. The reload passes neither a save key nor a load key.
    const DocumentRestore restore = translator.documentRestore();
    bridge.loadDocument(restore.text, restore.ranges, restore.mainIndex, restore.scrollOffset,
                        std::nullopt, std::nullopt);
  }
}

// Can run more than once, as each ready message from the page leads here. The count is raised
// first so that configureReadyPage() can tell a first ready from a repeated one.
void BridgeEditorHost::editorReady() {
  ++readyCount_;
  // Measured from the host's construction, also on a repeated ready. An uptime of 3.25 against 3.0
  // at construction gives 250; fractions of a millisecond are cut off.
  const auto elapsedMs = static_cast<long>((environment_.uptime() - constructedAt_) * 1000);
  log().info("body editor editorReady in {} ms", elapsedMs);

  kf::Defaults& settings = *environment_.settings;
  configureReadyPage(
      *bridge_, environment_, *prefixMappingPusher,
      currentEditorConfig(settings, false,
                          [&settings] { return assist::loadDisabledPrefixes(settings); }),
      mainEditorShortcutBindings(*environment_.shortcutStore), *translator_, readyCount_);

  // The parts start only after the initial configuration has been sent, so that what they send
  // comes after it and not before. On a repeated ready these calls are made again.
  themePusher->start();
  prefixMappingPusher->start();
  configPusher->start();
  shortcutsPusher->start();
  appearancePusher->start();
  codeBlockDispatcher->setHasStarted(true);
  actionLineStateProjector->setHasStarted(true);
  mediaValidityProjector->start();
  noteLinkValidityProjector->setHasStarted(true);
  removedLineProjector->setHasStarted(true);
  if (spellingMarkDispatcher) spellingMarkDispatcher->start();
  autocompleteDispatcher->start();
  mediaInsertionDispatcher->start();
}

// Leaves the verdict to externalLinkDecision() and launches only on open. An unparseable address
// is logged without its text, an ignored one leaves no trace. The switch has no default, so a
// compiler can warn when a new decision is added.
void BridgeEditorHost::openExternalURL(const std::string& url) {
  switch (externalLinkDecision(url)) {
    case ExternalLinkDecision::unparseable:
      log().info("Ignoring unparseable editor URL activation");
      return;
    case ExternalLinkDecision::ignore:
      return;
    case ExternalLinkDecision::open:
      environment_.linkLauncher->open(url);
      return;
  }
}

// Replies in every case, under the request's own id: when no row can be made, the empty optional
// is sent, so the page is not left waiting. The row is worked out with the host's current prefix
// mapping and the shared formula clock and math input convention.
void BridgeEditorHost::answerTotalRow(const TableFormulaTotalRowRequestPayload& request) {
  const std::shared_ptr<const math::FormulaClock> clock = assist::sharedFormulaClock();
  const std::optional<kf::Text> row =
      tableTotalRow(TotalRowRequest{request.format, request.headerRow, request.dataRows},
                    prefixMapping, *environment_.settings, assist::sharedMathInputConvention(),
                    *clock, kf::toUtf8(kf::tr("Total", "Label of a table's total row")));
  bridge_->setTableFormulaTotalRowResult(request.requestId, row);
}

namespace host_plumbing {

// Gives the translator its two ways of writing to the page: replacing the text with a chosen undo
// treatment, or loading a document with selection, scroll offset and keys. Both callbacks share
// ownership of the bridge, so the translator does not depend on the host being alive.
std::shared_ptr<BridgeEditEventTranslator> makePageTranslator(
    kf::Stream<InboundMessage> inbound, const std::shared_ptr<EditorBridgeCommands>& bridge) {
  return BridgeEditEventTranslator::create(
      std::move(inbound),
      [bridge](const kf::Text& text, UndoHistory history) { bridge->setDoc(text, history); },
      [bridge](const kf::Text& text, const std::vector<SelectionRange>& ranges, int64_t mainIndex,
               double scrollOffset, const std::optional<std::string>& saveKey,
               const std::optional<std::string>& loadKey) {
        bridge->loadDocument(text, ranges, static_cast<double>(mainIndex), scrollOffset, saveKey,
                             loadKey);
      });
}

std::unique_ptr<EditorThemePusher> makeThemePusher(
    const std::shared_ptr<EditorBridgeCommands>& bridge, const EditorHostEnvironment& environment) {
  // Stands in when the environment has a theme provider but no change signal. It is never emitted
  // here, and being static it outlives the pushers that are given a reference to it.
  static sigc::signal<void()> noThemeChanges;
  kf::Defaults& settings = *environment.settings;
  return std::make_unique<EditorThemePusher>(
      bridge, environment.themeProvider,
      [&settings] { return windowOpacityFromDefaults(settings); },
      environment.themeChanged ? *environment.themeChanged : noThemeChanges, settings,
      *environment.systemColors);
}

// The mapping comes from the settings store each time the callback runs, not from the host's
// prefixMapping member.
std::unique_ptr<EditorPrefixMappingPusher> makePrefixMappingPusher(
    const std::shared_ptr<EditorBridgeCommands>& bridge, kf::Defaults& settings) {
  return std::make_unique<EditorPrefixMappingPusher>(
      bridge, [&settings] { return markup::storedPrefixMapping(settings); }, settings);
}

std::unique_ptr<EditorAppearancePusher> makeAppearancePusher(
    const std::shared_ptr<EditorBridgeCommands>& bridge, kf::Defaults& settings) {
  return std::make_unique<EditorAppearancePusher>(
      bridge, [&settings] { return editorAppearance(settings); }, settings);
}

// Gives a reader that looks up the line in the translator's text at the moment of the call, so
// edits made since are seen. It holds the translator weakly and answers none once that is gone.
// Autocomplete uses it as textLine, so lineOfText has to count from 1 and give none past the end.
std::function<std::optional<kf::Text>(int64_t)> mirrorLineReader(
    std::weak_ptr<BridgeEditEventTranslator> translator) {
  return [weak = std::move(translator)](int64_t lineNumber) -> std::optional<kf::Text> {
    const auto locked = weak.lock();
    if (!locked) return std::nullopt;
    return lineOfText(locked->mirrorText(), lineNumber);
  };
}

}  // namespace host_plumbing

}  // namespace kestrow::editor
