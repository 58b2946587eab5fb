/*
 * Sets up the automation service and answers its read requests: finding the note a caller names,
 * giving its content in a chosen format, and listing notes page by page. Lookups use the vault
 * store's path map and title search, so a note has to be listed there to be found; its text is
 * then loaded through loadNote. Opening a note draws nothing: it sets a pending path for a main
 * window to take and then calls the activation callback. The vault manager and the cache can be
 * swapped during the service's life, and the manager may be null.
 */
#include "app/automation/NoteAutomationService.h"

#include <algorithm>
#include <utility>

#include "app/automation/AutomationRendering.h"
#include "app/capture/QuickCaptureService.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/OpenNoteRegistry.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "platform/base/CaseFold.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::automation {

namespace {

constexpr int64_t defaultListLimit = 100;
constexpr int64_t maximumListLimit = 500;

}  // namespace

const kf::Logger& automationLog() {
  // Built on the first call, so code that runs during static initialisation can log as well.
  static const kf::Logger logger("Automation");
  return logger;
}

NoteAutomationService::NoteAutomationService(
    vault::VaultStore& vaultStore, std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
    std::shared_ptr<vault::VaultManager> vaultManager,
    std::shared_ptr<capture::QuickCaptureService> captureService, const kf::Clock& clock)
    : vaultStore_(vaultStore),
      parsedNoteCache_(std::move(parsedNoteCache)),
      vaultManager_(std::move(vaultManager)),
      captureService_(std::move(captureService)),
      clock_(clock),
      // The editors of the process showing the note write what they hold.
      flushOpenNote_([](const kf::Text& vaultPath) {
        // The registry is asked on each call, so editors opened after construction are included.
        // With no editor showing the note, nothing happens.
        for (const auto& editor : editor::OpenNoteRegistry::shared().viewModels(vaultPath)) {
          editor->flushPendingChanges();
        }
      }) {
  kf::assertMain();
}

// A slot left connected could still be called after the service is gone.
NoteAutomationService::~NoteAutomationService() { insertionTaken_.disconnect(); }

markup::PrefixMapping NoteAutomationService::prefixMapping() const {
  return captureService_ ? captureService_->prefixMapping()
                         : markup::PrefixMapping::defaultMapping();
}

void NoteAutomationService::activateUnlessBackground() const {
  // Calling an empty std::function would throw, so a service without a callback skips the
  // activation.
  if (activateApplication_) activateApplication_();
}

void NoteAutomationService::setParsedNoteCache(std::shared_ptr<vault::ParsedNoteCache> cache) {
  parsedNoteCache_ = std::move(cache);
}

void NoteAutomationService::setVaultManager(std::shared_ptr<vault::VaultManager> manager) {
  vaultManager_ = std::move(manager);
}

std::optional<std::filesystem::path> NoteAutomationService::vaultURL() const {
  if (!vaultManager_) return std::nullopt;
  return vaultManager_->vaultURL();
}

NoteAutomationService::Result<vault::NoteRef> NoteAutomationService::resolveRef(
    const std::optional<kf::Text>& ref) const {
  if (!ref) return kf::unexpected(AutomationError::of(AutomationError::Code::noteNotFound));
  const auto& byPath = vaultStore_.byPath();
  // A path match wins over a title match: "Plan" names the note at the root path "Plan" even if a
  // newer note titled "Plan" lies in a folder.
  if (const auto found = byPath.find(kf::nfc(*ref)); found != byPath.end()) return found->second;
  if (auto titled = vaultStore_.refMatchingTitle(*ref)) return std::move(*titled);
  return kf::unexpected(AutomationError::of(AutomationError::Code::noteNotFound));
}

NoteAutomationService::Result<NoteContent> NoteAutomationService::getNoteContent(
    const std::optional<kf::Text>& ref, ContentFormat format) const {
  auto found = resolveRef(ref);
  if (!found) return kf::unexpected(found.error());
  auto note = loadNote(*found);
  if (!note) return kf::unexpected(note.error());
  kf::Text text;
  switch (format) {
    case ContentFormat::raw:
      text = note->rawText;
      break;
    case ContentFormat::markdown:
      text = renderNoteMarkdown(note->rawText, note->title);
      break;
    case ContentFormat::html:
      text = renderNoteHTMLDocument(note->rawText, note->title, vaultURL());
      break;
  }
  return NoteContent{.ref = AutomationNoteRef::of(*found),
                     .createdAt = note->createdAt,
                     .updatedAt = note->updatedAt,
                     .text = std::move(text),
                     .format = format};
}

NoteListPage NoteAutomationService::listNotes(const std::optional<kf::Text>& query,
                                              std::optional<int64_t> limit,
                                              std::optional<int64_t> offset) const {
  const std::vector<vault::NoteRef>& notes = vaultStore_.notes().get();
  // Points into the store's own list, so the page has to be filled before that list can change.
  std::vector<const vault::NoteRef*> kept;
  kept.reserve(notes.size());
  const kf::Text needle = query ? kf::lowerPosix(*query) : kf::Text();
  for (const vault::NoteRef& note : notes) {
    if (needle.empty() || kf::lowerPosix(note.title).find(needle) != kf::Text::npos) {
      kept.push_back(&note);
    }
  }
  const auto total = static_cast<int64_t>(kept.size());
  const int64_t asked = std::max<int64_t>(offset.value_or(0), 0);
  // Limiting the start to the total first keeps the sum below from overflowing. With 250 matches,
  // offset 240 and no limit, the page runs from 240 to 250 and holds ten notes. Offset 900 gives
  // an empty page that still reports 900 as its offset.
  const int64_t start = std::min(asked, total);
  const int64_t count = std::clamp<int64_t>(limit.value_or(defaultListLimit), 1, maximumListLimit);
  const int64_t end = std::min(start + count, total);
  NoteListPage page{.notes = {}, .total = total, .offset = asked};
  for (int64_t i = start; i < end; ++i) {
    page.notes.push_back(AutomationNoteRef::of(*kept[static_cast<size_t>(i)]));
  }
  return page;
}

NoteAutomationService::Result<AutomationNoteRef> NoteAutomationService::openNote(
    const kf::Text& vaultPath) {
  const auto& byPath = vaultStore_.byPath();
  const auto found = byPath.find(kf::nfc(vaultPath));
  if (found == byPath.end()) {
    return kf::unexpected(AutomationError::of(AutomationError::Code::noteNotFound));
  }
  // Copied before the pending value is set, because observers notified by that could change the
  // map and leave the iterator invalid.
  const vault::NoteRef ref = found->second;
  pendingSelectVaultPath.set(ref.vaultPath);
  activateUnlessBackground();
  return AutomationNoteRef::of(ref);
}

}  // namespace kestrow::automation
