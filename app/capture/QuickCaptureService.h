#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/capture/CapturedContent.h"
#include "app/editor/NoteRenameParticipant.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/ProcessedItem.h"
#include "core/markup/ParseSettings.h"
#include "app/sync/ParsedNoteSource.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::editor {
class OpenNoteRegistry;
}  // namespace kestrow::editor

namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::capture {

// Canonical equivalence of optional paths and titles: two spellings that differ only in their
// Unicode normalisation are one note.
struct CanonicalOptionalEqual {
  bool operator()(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) const {
    if (!a || !b) return a.has_value() == b.has_value();
    return kf::textEqual(*a, *b);
  }
};
struct CanonicalTextEqual {
  bool operator()(const kf::Text& a, const kf::Text& b) const { return kf::textEqual(a, b); }
};

// The application's one owner of the capture target, and the way captured text reaches a
// note: handed to an editor that shows the target, otherwise appended to the target's file.
// Follows renames. Main thread only.
class QuickCaptureService final : public editor::NoteRenameParticipant {
 public:
  static constexpr std::string_view targetDefaultsKey = "quickCaptureTargetVaultPath";

  // Builds the parsed note of a captured-into note from its new text, as a cold load does.
  using NoteParser = std::function<sync::ParsedNote(
      const kf::Text& vaultPath, const kf::Text& text, kf::Date mtime,
      const markup::PrefixMapping& mapping, markup::ParseFlags flags)>;
  // Puts one note's processed items into the application's search index.
  using NoteIndexer = std::function<void(const kf::Text& vaultPath,
                                         const std::vector<markup::ProcessedItem>& items)>;

  struct Options {
    // Where the target is persisted; the application's suite by default.
    kf::Defaults* defaults = nullptr;
    // Whether the persisted target is read at construction (not under a test harness).
    bool restorePersistedTarget = true;
    // Which editors show a note; the process's registry by default.
    editor::OpenNoteRegistry* openNotes = nullptr;
    // The clock relative dates are read against; the system clock by default.
    const kf::Clock* clock = nullptr;
  };

  QuickCaptureService(std::shared_ptr<vault::VaultManager> vaultManager,
                      markup::PrefixMapping prefixMapping, Options options);
  QuickCaptureService(const QuickCaptureService&) = delete;
  QuickCaptureService& operator=(const QuickCaptureService&) = delete;

  // ---- Observable state.
  // Markup handed to the editor showing `targetVaultPath`: that editor takes it and clears it.
  kf::Property<std::optional<CapturedContent>> pendingInsertion;
  kf::Property<int64_t> dropSuccessCount{0};
  kf::Property<bool> isEditorAvailable{false};
  kf::Property<std::optional<kf::Text>, CanonicalOptionalEqual> editorVaultPath;
  kf::Property<kf::Text, CanonicalTextEqual> currentNoteTitle;
  kf::Property<std::optional<kf::Text>, CanonicalOptionalEqual> targetVaultPath;
  kf::Property<std::optional<kf::Text>, CanonicalOptionalEqual> captureBarTargetVaultPath;

  [[nodiscard]] const markup::PrefixMapping& prefixMapping() const { return prefixMapping_; }
  [[nodiscard]] const std::shared_ptr<vault::VaultManager>& vaultManager() const {
    return vaultManager_;
  }

  // ---- Attachments (the container's, replaced on every vault binding).
  void setVaultManager(std::shared_ptr<vault::VaultManager> vaultManager);
  void attachVaultStore(vault::VaultStore* store) { vaultStore_ = store; }
  void attachParsedNoteCache(std::shared_ptr<vault::ParsedNoteCache> cache) {
    parsedNoteCache_ = std::move(cache);
  }
  void attachParseSettings(const markup::ParseSettings* settings) { parseSettings_ = settings; }
  void setNoteParser(NoteParser parser) { noteParser_ = std::move(parser); }
  void setNoteIndexer(NoteIndexer indexer) { noteIndexer_ = std::move(indexer); }

  // ---- The main editors' reports.
  void editorDidOpenNote(const kf::Text& vaultPath, const kf::Text& title);
  void editorDidCloseNote(const std::optional<kf::Text>& vaultPath);
  void setCurrentNoteTitle(const kf::Text& title);
  void setPrefixMapping(const markup::PrefixMapping& mapping);

  // ---- Targets.
  // The capture bar's choice, else the note the main editor shows, else the persisted target.
  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const;
  [[nodiscard]] std::optional<kf::Text> targetNoteTitle() const;
  // Sets and persists the target (none removes the stored key).
  void setTargetVaultPath(const std::optional<kf::Text>& path);
  void setCaptureBarTargetVaultPath(const std::optional<kf::Text>& path);
  void setPendingInsertion(const std::optional<CapturedContent>& content);

  // ---- Capturing.
  // Shapes the bar's (already trimmed) text and delivers it to the resolved target.
  CaptureOutcome captureTextFromBar(const kf::Text& text);
  // Appends `markup` to the file of `target` (else `targetVaultPath`) and brings the note
  // list, metadata, parsed-note cache and search index up to date.
  CaptureOutcome captureDirectly(const kf::Text& markup,
                                 const std::optional<kf::Text>& target = std::nullopt);

  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

  // ---- Line shaping (pure).
  // Rewrites a "since " or "alarm " timer line whose instant is written in words into the
  // written form; every other line comes back as it was. `clock` is what relative phrases
  // are read against.
  [[nodiscard]] static kf::Text shapeCapturedLine(kf::TextView line, kf::TextView timerPrefix,
                                                  kf::Date now, const kf::Calendar& calendar,
                                                  const kf::Clock& clock = kf::systemClock());
  [[nodiscard]] static std::optional<kf::Text> formatTimerInstant(kf::Date date, bool includeTime,
                                                                  const kf::Calendar& calendar);
  [[nodiscard]] static kf::Date rebaseToCalendar(kf::Date date, const kf::Calendar& calendar);
  [[nodiscard]] static kf::Text labelOutsideMatch(kf::TextView text,
                                                  const std::optional<kf::Range>& matchRange);

 private:
  [[nodiscard]] std::optional<kf::Text> titleOfPath(const kf::Text& path) const;
  [[nodiscard]] bool isShownInEditor(const kf::Text& path) const;
  CaptureOutcome insertIntoEditor(const kf::Text& markup, const kf::Text& target);

  std::shared_ptr<vault::VaultManager> vaultManager_;
  markup::PrefixMapping prefixMapping_;
  kf::Defaults& defaults_;
  editor::OpenNoteRegistry& openNotes_;
  const kf::Clock& clock_;
  vault::VaultStore* vaultStore_ = nullptr;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache_;
  const markup::ParseSettings* parseSettings_ = nullptr;
  NoteParser noteParser_;
  NoteIndexer noteIndexer_;
  kf::Logger logger_{"QC-SERVICE"};
};

}  // namespace kestrow::capture
