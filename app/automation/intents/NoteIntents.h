#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation/AutomationTypes.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::vault {
class VaultStore;
struct NoteRef;
}  // namespace kestrow::vault

namespace kestrow::shell {
class AutomationPolicy;
}  // namespace kestrow::shell

namespace kestrow::automation {

class NoteAutomationService;

// A note as other programs see it through the automation intents.
struct NoteEntity {
  // The note's vault path: folder and title joined by "/", the title alone in the root.
  kf::Text id;
  kf::Text title;
  kf::Date createdAt;
  kf::Date updatedAt;
  bool operator==(const NoteEntity&) const = default;

  [[nodiscard]] static NoteEntity of(const vault::NoteRef& ref);
  [[nodiscard]] static NoteEntity of(const AutomationNoteRef& ref);
};

// The intents' own failures, with the messages the caller is shown.
struct IntentError {
  enum class Kind { missingParameter, noteNotFound, noTrackedTimers };
  Kind kind = Kind::noteNotFound;
  // The parameter's name for `missingParameter`.
  kf::Text name;
  bool operator==(const IntentError&) const = default;

  [[nodiscard]] std::string message() const;
};

// Why an intent did not run: the name of the case (as in "NoteNotFound", "ReadsDisabled") and
// the message for the caller.
struct IntentFailure {
  std::string errorCase;
  std::string message;
  bool operator==(const IntentFailure&) const = default;

  [[nodiscard]] static IntentFailure of(const IntentError& error);
  [[nodiscard]] static IntentFailure of(const AutomationError& error);
};

// The format a note's content is asked in: "raw", "markdown" or "html"; any other text is none.
[[nodiscard]] std::optional<ContentFormat> contentFormatOption(std::string_view rawValue);

// Finds, suggests and matches notes of the open vault by their vault paths and titles. Every
// list is empty (and there is no default) while there is no vault store. Main thread.
class NoteEntityQuery {
 public:
  static constexpr size_t suggestionLimit = 10;

  // The open vault's note list; none before the application has its environment.
  explicit NoteEntityQuery(std::function<vault::VaultStore*()> store) : store_(std::move(store)) {}

  // One entity per identifier that names a note (taken in NFC), in the identifiers' order.
  [[nodiscard]] std::vector<NoteEntity> entitiesFor(const std::vector<kf::Text>& identifiers) const;
  // The ten newest notes at most.
  [[nodiscard]] std::vector<NoteEntity> suggestedEntities() const;
  // Every note whose title contains `text` (case-insensitive in the user's locale), newest first.
  [[nodiscard]] std::vector<NoteEntity> entitiesMatching(kf::TextView text) const;
  // The newest note.
  [[nodiscard]] std::optional<NoteEntity> defaultResult() const;

 private:
  std::function<vault::VaultStore*()> store_;
};

// The item types a created or added text may be shaped as, by their quick-capture labels:
// the twelve offered types whose prefixes are not switched off, then the custom callouts that
// have a prefix. Read from `defaults` on every call.
struct TypeOptionsProvider {
  [[nodiscard]] static std::vector<kf::Text> results(const kf::Defaults& defaults);
};

// The line prefix of an item-type option (a type's quick-capture label, exactly, else a custom
// callout's name): the empty text for a type without a prefix; none for no option or an
// unknown one.
[[nodiscard]] std::optional<kf::Text> prefixForTypeOption(const std::optional<kf::Text>& option,
                                                          const kf::Defaults& defaults);

// The note automation service intents run against: the running application's own, none
// before its environment is built.
[[nodiscard]] std::shared_ptr<NoteAutomationService> makeIntentAutomationService();

// The actions other programs run on the notes: each checks the automation settings first (a
// refusal ends it before anything is read or changed), then works through the note automation
// service. Main thread.
class NoteIntents {
 public:
  template <class T>
  using Result = kf::Expected<T, IntentFailure>;

  struct Services {
    // The automation settings; borrowed.
    shell::AutomationPolicy* policy = nullptr;
    // The user's settings the type options are read from; borrowed.
    kf::Defaults* defaults = nullptr;
    // The service; `makeIntentAutomationService` when empty.
    std::function<std::shared_ptr<NoteAutomationService>()> service;
    // The time timers are changed at; the system's clock when empty.
    std::function<kf::Date()> now;
  };

  explicit NoteIntents(Services services);

  // ---- Notes.
  // A new note in the vault root under the title (a taken title becomes the next free one),
  // the text after the type's prefix and a space.
  [[nodiscard]] kf::Task<Result<NoteEntity>> createNote(std::optional<kf::Text> title,
                                                        std::optional<kf::Text> text,
                                                        std::optional<kf::Text> type);
  // Shows the note in the main window and brings the application forward.
  [[nodiscard]] Result<void> openNote(const kf::Text& note);
  [[nodiscard]] Result<NoteEntity> openDailyNote();
  // Adds the text to the note, shaped for the type: one line after the prefix and a space;
  // several lines between two lines holding only the prefix.
  [[nodiscard]] kf::Task<Result<void>> appendText(kf::Text note, kf::Text text,
                                                  std::optional<kf::Text> type);
  [[nodiscard]] Result<kf::Text> getNoteContent(const kf::Text& note, ContentFormat format);
  [[nodiscard]] Result<std::vector<NoteEntity>> listNotes(const std::optional<kf::Text>& query);
  // Opens the note browser with the query and brings the application forward.
  [[nodiscard]] Result<void> searchNotes(const std::optional<kf::Text>& query);

  // ---- Exports and changes.
  // The note (by its vault path only) as one HTML page headed by its title.
  [[nodiscard]] Result<kf::Text> exportNoteAsHTML(const kf::Text& note);
  // Puts the note on the clipboard in its rich forms; its title.
  [[nodiscard]] Result<kf::Text> copyNoteForAppleNotes(const kf::Text& note);
  [[nodiscard]] Result<void> deleteNote(const kf::Text& note);
  [[nodiscard]] Result<NoteEntity> updateNote(const kf::Text& note,
                                              const std::optional<kf::Text>& newTitle,
                                              const std::optional<kf::Text>& newText);
  [[nodiscard]] Result<void> moveNote(const kf::Text& note, const std::optional<kf::Text>& folder);
  // Starts, pauses or restarts the note's tracked timers (of the 1-based line, or all); how
  // many changed.
  [[nodiscard]] Result<int64_t> applyTimers(const kf::Text& note, std::optional<int64_t> line,
                                            TimerControl action);

  // ---- Finding notes (reads).
  [[nodiscard]] Result<NoteEntityQuery> entityQuery();
  [[nodiscard]] Result<std::vector<kf::Text>> typeOptions();

  // What the settings refuse to reads and to writes now; none when allowed.
  [[nodiscard]] std::optional<IntentFailure> readRefusal() const;
  [[nodiscard]] std::optional<IntentFailure> writeRefusal() const;

 private:
  [[nodiscard]] std::shared_ptr<NoteAutomationService> service() const;

  Services services_;
};

// The phrases through which some intents are offered without set-up, in order.
struct KestrowShortcut {
  // The intent's method name ("CreateNote").
  std::string_view intent;
  std::vector<std::string_view> phrases;
  std::string_view shortTitle;
  std::string_view systemImage;
  // The application action that runs it from the launcher; empty when it needs parameters.
  std::string_view applicationAction;
};

struct KestrowShortcuts {
  // "${applicationName}" stands for the application's name in the phrases.
  static constexpr std::string_view applicationNameToken = "${applicationName}";
  [[nodiscard]] static const std::vector<KestrowShortcut>& appShortcuts();
};

}  // namespace kestrow::automation
