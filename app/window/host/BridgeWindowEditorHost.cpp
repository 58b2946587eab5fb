/*
 * Joins one page editor host to its two users, the view model and the window. The view model works
 * through the adapter returned by `pageHost()`, which forwards each delivery to the service that
 * the host holds for it, while window commands go to the host or its bridge directly. Both objects
 * share ownership of the same host, so a prefix mapping replaced on one side is what the other
 * side reads next. The factory at the end fills in missing providers, creates the host over a
 * fresh page environment and wraps it.
 */
#include "app/window/host/BridgeWindowEditorHost.h"

#include <chrono>
#include <utility>

#include "app/editor/assist/AutocompleteController.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"

namespace kestrow::window {

namespace {

// What the view model reaches through the page host: the host's translator and each
// delivery handed to the service that owns it. A service the host has not built is skipped.
class BridgePageHost final : public editor::EditorPageHost, public editor::EditorPageServices {
 public:
  explicit BridgePageHost(std::shared_ptr<editor::BridgeEditorHost> host)
      : host_(std::move(host)) {}

  // The translator lives exactly as long as the host: share the host's ownership.
  [[nodiscard]] std::shared_ptr<editor::BridgeEditEventTranslator> translator() const override {
    // This is the aliasing form of `shared_ptr`: it points at the translator but counts references
    // on the host, so whoever keeps the translator keeps the whole host alive and nothing deletes
    // the translator by itself.
    return {host_, &host_->translator()};
  }
  // The adapter is its own service object, so the reference is valid for as long as the page host
  // is.
  [[nodiscard]] editor::EditorPageServices& services() override { return *this; }

  [[nodiscard]] markup::PrefixMapping currentPrefixMapping() const override {
    // Read from the host at each call and returned by value: a caller sees the mapping last set by
    // `replacePrefixMapping`, and a copy it took earlier does not change.
    return host_->prefixMapping;
  }
  void updateCodeBlocks(const std::shared_ptr<document::DocumentNode>& document,
                        const editor::EditedLines* edited) override {
    if (host_->codeBlockDispatcher) host_->codeBlockDispatcher->update(document, edited);
  }
  [[nodiscard]] editor::FindLineStateProjector::Projection projectFindLines(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines, bool hasFindDirective,
      const std::vector<int64_t>& bareFindPrefixLines) override {
    if (!host_->findLineStateProjector) return {};
    // The projector reads only these two results of the view model's own scan.
    editor::DeliveryScan scan;
    scan.containsFindItem = hasFindDirective;
    scan.bareFindPrefixLines = bareFindPrefixLines;
    // `scan` is a local, so the pointer to it is good only until this call returns.
    return host_->findLineStateProjector->project(document, footnotePairs, clauseAsPayloadLines,
                                                  nullptr, &scan);
  }
  [[nodiscard]] std::optional<editor::FindLineStateProjector::Projection> projectFindLinesPart(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines,
      const std::vector<int64_t>& bareFindPrefixLines, editor::FindLinePassPart part,
      std::chrono::steady_clock::time_point deadline,
      const editor::FindLineChanges* changes) override {
    // The answer is an engaged optional holding an empty projection, not `nullopt`, so a missing
    // projector gives the same empty result here as in `projectFindLines`.
    if (!host_->findLineStateProjector) return editor::FindLineStateProjector::Projection{};
    return host_->findLineStateProjector->continueSettledPass(
        document, footnotePairs, clauseAsPayloadLines, bareFindPrefixLines, part, deadline,
        changes);
  }
  void updateActionLines(const editor::ActionLineMarks& marks) override {
    if (host_->actionLineStateProjector) host_->actionLineStateProjector->update(marks);
  }
  void updateMediaValidity(const document::DocumentNode& document,
                           const std::vector<document::ItemNode*>& topLevelMediaItems,
                           const document::TouchedCategories& touched,
                           std::optional<editor::LineMove> pageMoved,
                           const std::set<int64_t>* changedLines) override {
    // The two references are handed on by address, so the projector gets non-null pointers for
    // them from here; `changedLines` is passed as it came and may be null.
    if (host_->mediaValidityProjector) {
      host_->mediaValidityProjector->deliver(document, &touched, &topLevelMediaItems, pageMoved,
                                             changedLines);
    }
  }
  void updateNoteLinks(const std::shared_ptr<document::DocumentNode>& document,
                       const std::vector<document::ItemNode*>& noteLinkItems,
                       bool skipWalk) override {
    if (host_->noteLinkValidityProjector) {
      host_->noteLinkValidityProjector->update(document, &noteLinkItems, skipWalk);
    }
  }
  void updateRemovedLines(const document::DocumentNode& document,
                          const std::vector<int64_t>& removedLines,
                          std::optional<editor::LineMove> pageMoved) override {
    if (host_->removedLineProjector) {
      host_->removedLineProjector->update(document, &removedLines, pageMoved);
    }
  }
  void updateSpelling(const std::shared_ptr<document::DocumentNode>& document,
                      const kf::SharedText& text,
                      const document::TouchedCategories& touched) override {
    if (host_->spellingMarkDispatcher)
      host_->spellingMarkDispatcher->update(document, text, touched);
  }
  void updateAutocomplete(const std::shared_ptr<document::DocumentNode>& document,
                          const editor::SharedDisplayContent& displayContentByLine,
                          const std::set<int64_t>& clauseAsPayloadLines) override {
    if (host_->autocompleteDispatcher) {
      host_->autocompleteDispatcher->update(document, displayContentByLine, clauseAsPayloadLines);
    }
  }
  void updateMediaReferences(const std::shared_ptr<document::DocumentNode>& document,
                             const std::vector<document::ItemNode*>& mediaItems) override {
    if (host_->mediaReferenceCoordinator)
      host_->mediaReferenceCoordinator->update(document, &mediaItems);
  }
  void resetSpelling() override {
    if (host_->spellingMarkDispatcher) host_->spellingMarkDispatcher->reset();
  }
  void holdSpellingUntilPainted() override {
    if (host_->spellingMarkDispatcher) host_->spellingMarkDispatcher->holdUntilPainted();
  }
  void pagePainted() override {
    if (host_->spellingMarkDispatcher) host_->spellingMarkDispatcher->pagePainted();
  }
  void resetMediaValidity() override {
    if (host_->mediaValidityProjector) host_->mediaValidityProjector->reset();
  }
  void resetAutocomplete() override {
    if (host_->autocompleteDispatcher) host_->autocompleteDispatcher->reset();
  }
  void resetMediaReferences() override {
    if (host_->mediaReferenceCoordinator) host_->mediaReferenceCoordinator->documentReplaced();
  }

 private:
  // Shared, not borrowed: a view model that still holds the page host can go on calling it after
  // the window's wrapper is gone.
  std::shared_ptr<editor::BridgeEditorHost> host_;
};

}  // namespace

// The parameter has been moved from by the time the page host is made, so the page host is built
// from the member `host_`. This relies on `host_` being declared before `pageHost_`, since members
// are initialised in declaration order.
BridgeWindowEditorHost::BridgeWindowEditorHost(std::shared_ptr<editor::BridgeEditorHost> host)
    : host_(std::move(host)), pageHost_(std::make_shared<BridgePageHost>(host_)) {}

BridgeWindowEditorHost::~BridgeWindowEditorHost() = default;

std::shared_ptr<editor::EditorPageHost> BridgeWindowEditorHost::pageHost() { return pageHost_; }

void BridgeWindowEditorHost::scrollEditorTo(int64_t line) { host_->scrollEditorTo(line); }

void BridgeWindowEditorHost::replacePrefixMapping(const markup::PrefixMapping& mapping) {
  // The stored mapping is what `currentPrefixMapping` returns, so it is replaced even when there
  // is no autocomplete. The autocomplete engine is built from a mapping and does not follow the
  // stored one, so a new engine and the same mapping are handed over together.
  host_->prefixMapping = mapping;
  if (host_->autocompleteDispatcher) {
    host_->autocompleteDispatcher->updateEngine(editor::assist::makeAutocompleteEngine(mapping),
                                                mapping);
  }
}

void BridgeWindowEditorHost::focusTitle() {
  // The callback is optional, and calling an empty `std::function` would throw.
  if (focusPage) focusPage();
  host_->bridge().focusTitle();
}

void BridgeWindowEditorHost::pasteText(const kf::Text& text) { host_->bridge().pasteText(text); }

void BridgeWindowEditorHost::invokeConfigurableCommand(const std::string& commandID) {
  host_->invokeConfigurableCommand(commandID);
}

void BridgeWindowEditorHost::pastePlainText() { host_->pastePlainText(); }

// Takes the providers by value so that the gaps can be filled in place before each is moved into
// the arguments. Given only `vaultURL`, for example, the result is an editable page with no
// autocomplete kinds, no note titles, smart typography off and callbacks that do nothing.
// `openNotePath` gets no default and is passed on as given.
editor::BridgeEditorHost::Arguments editorHostArguments(const markup::PrefixMapping& mapping,
                                                        EditorHostProviders providers) {
  // The host calls its providers without checking them: a missing one answers neutrally.
  if (!providers.vaultURL)
    providers.vaultURL = [] { return std::optional<std::filesystem::path>(); };
  if (!providers.fuzzyTargetSnapshot) {
    providers.fuzzyTargetSnapshot = [] { return editor::assist::FuzzyTargetSnapshot{}; };
  }
  if (!providers.enabledKinds) {
    providers.enabledKinds = [] { return std::set<autocomplete::TriggerKind>{}; };
  }
  if (!providers.noteTitles) {
    providers.noteTitles = [] { return std::vector<editor::assist::NoteTitleSource::Candidate>{}; };
  }
  if (!providers.headingsForTarget) {
    // `co_return` makes this lambda a coroutine, so it yields a task like a real provider would.
    // It captures nothing, so the task does not depend on the lambda object staying alive.
    // `nullopt` is distinct from an empty list of headings.
    providers.headingsForTarget = [](kf::Text) -> kf::Task<std::optional<std::vector<kf::Text>>> {
      co_return std::nullopt;
    };
  }
  if (!providers.inlineFormattingDisabled)
    providers.inlineFormattingDisabled = [] { return false; };
  if (!providers.smartTypography) providers.smartTypography = [] { return false; };
  if (!providers.typographyLocale) {
    providers.typographyLocale = [] { return formatting::TypographyLocale{}; };
  }
  // The one yes-or-no provider whose default is true: a window that says nothing about editing
  // gets an editable page.
  if (!providers.isEditable) providers.isEditable = [] { return true; };
  if (!providers.onNoteTitleChanged) providers.onNoteTitleChanged = [](const kf::Text&) {};
  if (!providers.onNoteTitleEditAction) {
    providers.onNoteTitleEditAction = [](editor::NoteTitleEditActionPayload::Action,
                                         const kf::Text&) {};
  }
  if (!providers.onScrollRendered) providers.onScrollRendered = [](double) {};
  if (!providers.onScrollRenderedHold) {
    providers.onScrollRenderedHold = [](int64_t, const std::string&) {};
  }
  if (!providers.onTitleMetricsChanged) providers.onTitleMetricsChanged = [](double) {};
  // Designated initialisers must follow the declaration order of the fields in `Arguments`, so a
  // field moved there has to move here too.
  return {
      .prefixMapping = mapping,
      .vaultURLProvider = std::move(providers.vaultURL),
      .fuzzyTargetSnapshotProvider = std::move(providers.fuzzyTargetSnapshot),
      .enabledKindsProvider = std::move(providers.enabledKinds),
      .noteTitlesProvider = std::move(providers.noteTitles),
      .headingsForTarget = std::move(providers.headingsForTarget),
      .inlineFormattingDisabledProvider = std::move(providers.inlineFormattingDisabled),
      .smartTypographyProvider = std::move(providers.smartTypography),
      .typographyLocaleProvider = std::move(providers.typographyLocale),
      .isEditable = std::move(providers.isEditable),
      .onNoteTitleChanged = std::move(providers.onNoteTitleChanged),
      .onNoteTitleEditAction = std::move(providers.onNoteTitleEditAction),
      .onScrollRendered = std::move(providers.onScrollRendered),
      .onScrollRenderedHold = std::move(providers.onScrollRenderedHold),
      .onTitleMetricsChanged = std::move(providers.onTitleMetricsChanged),
      .openNotePath = std::move(providers.openNotePath),
  };
}

// The returned factory can be called repeatedly: it keeps both callbacks and asks `environment`
// anew for each host.
EditorHostFactory makeBridgeEditorHostFactory(
    std::function<editor::EditorHostEnvironment()> environment,
    std::function<void(const std::shared_ptr<BridgeWindowEditorHost>&)> created) {
  return [environment = std::move(environment), created = std::move(created)](
             const markup::PrefixMapping& mapping,
             EditorHostProviders providers) -> std::shared_ptr<WindowEditorHost> {
    editor::EditorHostEnvironment pageEnvironment = environment();
    // Without a bridge no host can be built: the caller gets null and `created` is not called. The
    // test has to come before the environment is moved into the host below.
    if (!pageEnvironment.bridge) return nullptr;
    auto host = editor::BridgeEditorHost::create(editorHostArguments(mapping, std::move(providers)),
                                                 std::move(pageEnvironment));
    auto windowHost = std::make_shared<BridgeWindowEditorHost>(std::move(host));
    // Runs before the factory returns, so whoever listens here knows the new host before the
    // factory's caller does.
    if (created) created(windowHost);
    return windowHost;
  };
}

}  // namespace kestrow::window
