/*
 * Converts the session state between JSON text and a Snapshot, in both directions. Decoding parses
 * the text, checks the schema version, then reads one list per kind of state through a shared
 * array helper that is given a small decoder for its entries. The first error met ends the work
 * and is passed up, so a caller gets a complete Snapshot or none. Encoding builds the matching
 * tree and hands it to the JSON writer. Member names are spelled out separately on the two sides,
 * so renaming or adding one means changing both.
 */
#include "app/editor/NoteSessionStateFile.h"

#include <utility>
#include <vector>

namespace kestrow::editor {

namespace {

using Snapshot = NoteSessionState::Snapshot;
using kf::JsonReader;
using kf::JsonResult;

// Decodes each object of the array under `key` with `decode`; an absent or null optional list
// is empty.
template <class T, class Decode>
JsonResult<std::vector<T>> entries(const JsonReader& reader, std::string_view key, bool required,
                                   Decode decode) {
  // Only the fetching of the raw objects depends on `required`; the decoding loop below is the
  // same for both cases.
  std::vector<JsonReader> objects;
  if (required) {
    auto list = reader.req<std::vector<JsonReader>>(key);
    if (!list) return kf::unexpected(std::move(list.error()));
    objects = std::move(*list);
  } else {
    // Two layers: the outer result fails when the member is present but is not a list of the right
    // type, while the inner optional is empty when there is no list, which leaves `objects` empty.
    auto list = reader.opt<std::vector<JsonReader>>(key);
    if (!list) return kf::unexpected(std::move(list.error()));
    if (*list) objects = std::move(**list);
  }
  std::vector<T> out;
  out.reserve(objects.size());
  for (const JsonReader& object : objects) {
    JsonResult<T> entry = decode(object);
    // One bad entry fails the whole list, and through decodeMembers the whole file; entries are
    // not skipped one by one.
    if (!entry) return kf::unexpected(std::move(entry.error()));
    out.push_back(std::move(*entry));
  }
  return out;
}

// Reads the key from the entry object itself, where its three members sit beside the timer's
// value. Both timer lists decode their keys here, so a pause and its start give equal keys, which
// applySnapshot relies on to match them.
JsonResult<NoteSessionState::TimerKey> timerKey(const JsonReader& entry) {
  auto path = entry.req<std::string>("vaultPath");
  if (!path) return kf::unexpected(path.error());
  auto line = entry.req<int64_t>("lineNumber");
  if (!line) return kf::unexpected(line.error());
  auto content = entry.req<std::string>("content");
  if (!content) return kf::unexpected(content.error());
  return NoteSessionState::TimerKey{
      .vaultPath = std::move(*path), .lineNumber = *line, .content = std::move(*content)};
}

// Takes both numbers as they stand, without checking sign or bounds, because the length of the
// note's text is not known here.
JsonResult<NoteSessionState::Range> range(const JsonReader& entry) {
  auto location = entry.req<int64_t>("location");
  if (!location) return kf::unexpected(location.error());
  auto length = entry.req<int64_t>("length");
  if (!length) return kf::unexpected(length.error());
  return NoteSessionState::Range{.location = *location, .length = *length};
}

JsonResult<Snapshot::SelectionEntry> selectionEntry(const JsonReader& entry) {
  auto path = entry.req<std::string>("vaultPath");
  if (!path) return kf::unexpected(path.error());
  auto ranges = entries<NoteSessionState::Range>(entry, "ranges", false, range);
  if (!ranges) return kf::unexpected(ranges.error());
  std::optional<NoteSessionState::Selection> selection;
  // `entries` gives an empty vector for a missing, null or empty list alike, so the member is
  // looked up again to tell them apart: "ranges": [] yields a present but empty selection, while a
  // missing or null "ranges" yields no selection.
  if (entry.members().find("ranges") != nullptr && !entry.members().find("ranges")->isNull()) {
    selection = std::move(*ranges);
  }
  return Snapshot::SelectionEntry{.vaultPath = std::move(*path), .ranges = std::move(selection)};
}

// A per-note entry: "vaultPath" and one value member.
template <class T>
auto pathEntry(std::string_view member) {
  // The lambda holds `member` as a view, not a copy, so the name must outlive the returned
  // decoder. The callers pass string literals, which live as long as the program.
  return [member](const JsonReader& entry) -> JsonResult<std::pair<std::string, T>> {
    auto path = entry.req<std::string>("vaultPath");
    if (!path) return kf::unexpected(path.error());
    auto value = entry.req<T>(member);
    if (!value) return kf::unexpected(value.error());
    return std::pair<std::string, T>(std::move(*path), std::move(*value));
  };
}

// Has its own decoder because the position spreads over two members beside the path, and pathEntry
// reads only one. A line number of -1 is accepted like any other.
JsonResult<std::pair<std::string, NoteSessionState::RenderedScrollPosition>> renderedEntry(
    const JsonReader& entry) {
  auto path = entry.req<std::string>("vaultPath");
  if (!path) return kf::unexpected(path.error());
  auto line = entry.req<int64_t>("lineNumber");
  if (!line) return kf::unexpected(line.error());
  auto offset = entry.req<double>("offsetWithinAnchor");
  if (!offset) return kf::unexpected(offset.error());
  return std::pair(std::move(*path), NoteSessionState::RenderedScrollPosition{
                                         .lineNumber = *line, .offsetWithinAnchor = *offset});
}

// "startDate" is a plain number, the date's secondsSinceReference, so it goes back into a Date
// without conversion. Its age is not judged here but in applySnapshot.
JsonResult<Snapshot::TimerEntry> timerEntry(const JsonReader& entry) {
  auto key = timerKey(entry);
  if (!key) return kf::unexpected(key.error());
  auto start = entry.req<double>("startDate");
  if (!start) return kf::unexpected(start.error());
  return Snapshot::TimerEntry{.key = std::move(*key),
                              .startDate = kf::Date{.secondsSinceReference = *start}};
}

JsonResult<Snapshot::TimerPauseEntry> timerPauseEntry(const JsonReader& entry) {
  auto key = timerKey(entry);
  if (!key) return kf::unexpected(key.error());
  auto elapsed = entry.req<double>("elapsed");
  if (!elapsed) return kf::unexpected(elapsed.error());
  return Snapshot::TimerPauseEntry{.key = std::move(*key), .elapsed = *elapsed};
}

// Fills a local Snapshot list by list and returns it only when the last one has been read, so a
// failure halfway never exposes partial content.
JsonResult<Snapshot> decodeMembers(const JsonReader& root) {
  Snapshot snapshot;
  auto version = root.req<int64_t>("schemaVersion");
  if (!version) return kf::unexpected(version.error());
  // Checked before any list is read, so a file with another version is reported as such and not as
  // missing some member that version may lack.
  if (*version != NoteSessionState::schemaVersion) {
    return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                        .path = "schemaVersion",
                                        .message = "unsupported version"});
  }
  snapshot.schemaVersion = *version;
  auto fail = [](kf::JsonError error) { return kf::unexpected(std::move(error)); };
  // `v` stays in scope in the else branch, which is what lets each of these blocks pass on the
  // error of its own list.
  if (auto v = entries<Snapshot::SelectionEntry>(root, "editorSelections", true, selectionEntry))
    snapshot.editorSelections = std::move(*v);
  else
    return fail(v.error());
  if (auto v = entries<std::pair<std::string, double>>(root, "editorScrollOffsets", true,
                                                       pathEntry<double>("y")))
    snapshot.editorScrollOffsets = std::move(*v);
  else
    return fail(v.error());
  if (auto v = entries<std::pair<std::string, NoteSessionState::RenderedScrollPosition>>(
          root, "renderedScrollPositions", true, renderedEntry))
    snapshot.renderedScrollPositions = std::move(*v);
  else
    return fail(v.error());
  if (auto v = entries<std::pair<std::string, bool>>(root, "metadataExpandedStates", true,
                                                     pathEntry<bool>("isExpanded")))
    snapshot.metadataExpandedStates = std::move(*v);
  else
    return fail(v.error());
  if (auto v = entries<Snapshot::TimerEntry>(root, "timerStartDates", true, timerEntry))
    snapshot.timerStartDates = std::move(*v);
  else
    return fail(v.error());
  // This list and the dismissal signatures below are optional: a file without them still loads,
  // with no paused timers and no dismissals. The other lists must be present, even if empty.
  if (auto v =
          entries<Snapshot::TimerPauseEntry>(root, "timerPausedElapsed", false, timerPauseEntry))
    snapshot.timerPausedElapsed = std::move(*v);
  else
    return fail(v.error());
  if (auto v = entries<std::pair<std::string, std::string>>(
          root, "fullPaneTimerDismissalSignatures", false, pathEntry<std::string>("signature")))
    snapshot.fullPaneTimerDismissalSignatures = std::move(*v);
  else
    return fail(v.error());
  // A plain array of path strings, not of objects, so it bypasses `entries`; its order carries the
  // meaning and is kept as read.
  if (auto v = root.req<std::vector<std::string>>("recencyOrder"))
    snapshot.recencyOrder = std::move(*v);
  else
    return fail(v.error());
  return snapshot;
}

kf::Json keyMembers(const NoteSessionState::TimerKey& key, std::string_view valueName,
                    kf::Json value) {
  return kf::JsonObject{{"vaultPath", key.vaultPath},
                        {"lineNumber", key.lineNumber},
                        {"content", key.content},
                        {std::string(valueName), std::move(value)}};
}

}  // namespace

kf::JsonResult<Snapshot> decodeNoteSessionSnapshot(std::string_view text) {
  auto json = kf::parseJson(text);
  if (!json) return kf::unexpected(json.error());
  // The top level must be an object; valid JSON of another kind, such as an array, is refused
  // here.
  auto root = JsonReader::object(*json);
  if (!root) return kf::unexpected(root.error());
  return decodeMembers(*root);
}

kf::Expected<std::string, kf::JsonWriteError> encodeNoteSessionSnapshot(const Snapshot& snapshot) {
  kf::JsonArray selections;
  for (const auto& entry : snapshot.editorSelections) {
    kf::JsonArray ranges;
    // A selection that is absent is written as an empty list, so it reads back as present but
    // empty. applySnapshot turns both into a caret at 0, so the difference has no effect there.
    for (const auto& r : entry.ranges.value_or(NoteSessionState::Selection{})) {
      ranges.emplace_back(kf::JsonObject{{"location", r.location}, {"length", r.length}});
    }
    selections.emplace_back(
        kf::JsonObject{{"vaultPath", entry.vaultPath}, {"ranges", std::move(ranges)}});
  }
  kf::JsonArray scrolls;
  for (const auto& [path, y] : snapshot.editorScrollOffsets) {
    scrolls.emplace_back(kf::JsonObject{{"vaultPath", path}, {"y", y}});
  }
  kf::JsonArray rendered;
  for (const auto& [path, position] : snapshot.renderedScrollPositions) {
    rendered.emplace_back(kf::JsonObject{{"vaultPath", path},
                                         {"lineNumber", position.lineNumber},
                                         {"offsetWithinAnchor", position.offsetWithinAnchor}});
  }
  kf::JsonArray metadata;
  for (const auto& [path, expanded] : snapshot.metadataExpandedStates) {
    metadata.emplace_back(kf::JsonObject{{"vaultPath", path}, {"isExpanded", expanded}});
  }
  kf::JsonArray starts;
  for (const auto& entry : snapshot.timerStartDates) {
    starts.push_back(keyMembers(entry.key, "startDate", entry.startDate.secondsSinceReference));
  }
  kf::JsonArray pauses;
  for (const auto& entry : snapshot.timerPausedElapsed) {
    pauses.push_back(keyMembers(entry.key, "elapsed", entry.elapsed));
  }
  kf::JsonArray dismissals;
  for (const auto& [path, signature] : snapshot.fullPaneTimerDismissalSignatures) {
    dismissals.emplace_back(kf::JsonObject{{"vaultPath", path}, {"signature", signature}});
  }
  kf::JsonArray recency;
  // Written in the order held, since position in this list is the only record of how recently a
  // note was used.
  for (const auto& path : snapshot.recencyOrder) recency.emplace_back(path);
  const kf::Json root = kf::JsonObject{
      {"schemaVersion", snapshot.schemaVersion},
      {"editorSelections", std::move(selections)},
      {"editorScrollOffsets", std::move(scrolls)},
      {"renderedScrollPositions", std::move(rendered)},
      {"metadataExpandedStates", std::move(metadata)},
      {"timerStartDates", std::move(starts)},
      {"timerPausedElapsed", std::move(pauses)},
      {"fullPaneTimerDismissalSignatures", std::move(dismissals)},
      {"recencyOrder", std::move(recency)},
  };
  // Numbers went into the tree unchecked, so a scroll offset or date that is not finite surfaces
  // here as the error of the whole encoding.
  return kf::writeJson(root);
}

}  // namespace kestrow::editor
