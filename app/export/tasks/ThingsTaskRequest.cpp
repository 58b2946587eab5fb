/*
 * Builds the Things form of exported tasks in two stages: items and metadata become a tree of
 * plain requests, and the requests are then written as JSON to-dos. The first stage recurses
 * through sub-tasks and settles tags, dates, notes and headings at each level. The second stage
 * decides which JSON keys appear, leaving out absent values, and chooses between a name key and an
 * identifier key for lists and headings. Sub-tasks keep their full data in the request tree, but
 * the JSON takes just the title and completion of the direct ones.
 */
#include "app/export/tasks/ThingsTaskRequest.h"

#include <array>
#include <string_view>

#include <unicode/uchar.h>

#include "app/export/model/TagMerging.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Iso8601.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Unicode.h"
#include "platform/base/Uuid.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

// Tests Unicode general categories rather than ASCII ranges, so letters and numbers of other
// scripts count as well.
bool isLetterOrNumber(char32_t scalar) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
  return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string utf8(kf::TextView text) { return kf::toUtf8(text); }

}  // namespace

// Builds one request and, through makeThingsSubTaskRequests, the tree below it. Two sets of
// metadata are in use: the effective values give the dates and notes, while tags are combined
// separately from the note and the item.
ThingsTaskRequest makeThingsSubTaskRequest(const TaskExportItem& item,
                                           const std::optional<kf::Text>& configuredTags,
                                           const std::vector<kf::Text>& noteTags, TagMergeMode mode,
                                           const markup::MetadataValues& metadata,
                                           const TaskExportContext& context,
                                           const markup::MetadataDateContext& dates) {
  const markup::MetadataValues effective = effectiveTaskMetadata(metadata, item);
  ThingsTaskRequest request{.title = item.title, .isCompleted = item.isCompleted};

  // The task's own tags add to the note's (they are read from its own metadata, not the
  // effective values, where they would replace them).
  const std::vector<kf::Text> taskTags = combineTaskTags(noteTags, item.scopedMetadata.tags());
  const std::vector<kf::Text> configured = parseConfiguredTags(configuredTags);
  // The mode decides which sources survive: merge puts the configured tags after the note's and
  // the task's, replace drops the configured ones, and configuredOnly drops the other two. Each
  // branch removes duplicates, because the same tag may come from more than one source.
  switch (mode) {
    case TagMergeMode::merge: {
      std::vector<kf::Text> all = taskTags;
      all.insert(all.end(), configured.begin(), configured.end());
      request.tags = dedupeTags(all);
      break;
    }
    case TagMergeMode::replace:
      request.tags = dedupeTags(taskTags);
      break;
    case TagMergeMode::configuredOnly:
      request.tags = dedupeTags(configured);
      break;
  }

  request.when = thingsWhenValue(effective.whenDate(dates), dates);
  if (auto deadline = effective.deadlineDate(dates))
    request.deadline = deadline->formattedDate(dates);
  // The due date stands in when no deadline was set. With a deadline of 10 May and a due date of 8
  // May the request carries 10 May and the due date is not sent; with the due date alone it
  // carries 8 May.
  if (!request.deadline) {
    if (auto due = effective.dueDate(dates)) request.deadline = due->formattedDate(dates);
  }
  request.notes = makeTaskNotes(item, context, effective);
  if (context.groupBySection) request.heading = item.sectionHeading;
  // Passes on the note's metadata, not this item's effective values, so each sub-task works out
  // its own values from the note and itself. Handing down the effective values would let a
  // parent's dates leak into its children.
  request.subTasks = makeThingsSubTaskRequests(item.subTasks, configuredTags, noteTags, mode,
                                               metadata, context, dates);
  return request;
}

std::vector<ThingsTaskRequest> makeThingsSubTaskRequests(
    const std::vector<TaskExportItem>& items, const std::optional<kf::Text>& configuredTags,
    const std::vector<kf::Text>& noteTags, TagMergeMode mode,
    const markup::MetadataValues& metadata, const TaskExportContext& context,
    const markup::MetadataDateContext& dates) {
  std::vector<ThingsTaskRequest> requests;
  requests.reserve(items.size());
  for (const TaskExportItem& item : items) {
    requests.push_back(
        makeThingsSubTaskRequest(item, configuredTags, noteTags, mode, metadata, context, dates));
  }
  return requests;
}

// Top-level and nested items go through the same builder. The difference between them appears when
// the JSON is written, where the outer ones become to-dos and the inner ones checklist items.
std::vector<ThingsTaskRequest> makeThingsTaskRequest(const std::vector<TaskExportItem>& items,
                                                     const std::optional<kf::Text>& configuredTags,
                                                     const std::vector<kf::Text>& noteTags,
                                                     TagMergeMode mode,
                                                     const markup::MetadataValues& metadata,
                                                     const TaskExportContext& context,
                                                     const markup::MetadataDateContext& dates) {
  return makeThingsSubTaskRequests(items, configuredTags, noteTags, mode, metadata, context, dates);
}

// The order of the tests matters: keywords first, then text without a date is refused, then a full
// date-time is kept, and what remains is reduced to its day. Missing or blank input gives nothing.
std::optional<kf::Text> thingsWhenValue(const std::optional<markup::MetadataDueDate>& when,
                                        const markup::MetadataDateContext& dates) {
  if (!when) return std::nullopt;
  const kf::Text trimmed = kf::trimmed(when->rawValue);
  if (trimmed.empty()) return std::nullopt;
  static constexpr std::array<std::u16string_view, 5> keywords = {u"today", u"tomorrow", u"evening",
                                                                  u"anytime", u"someday"};
  // Matching is done on the lowered text and that same text is returned, so "Someday" is sent as
  // "someday". The comparison covers the whole trimmed value: "today 5pm" is not a keyword and
  // goes on to the date tests.
  const kf::Text lowered = kf::lowerPosix(trimmed);
  for (const std::u16string_view keyword : keywords) {
    if (lowered == keyword) return lowered;
  }
  // Checked after the keywords because a word such as "someday" is valid here even when no date
  // was read from it.
  if (!when->date) return std::nullopt;
  // A date-time goes as written; a day word that happens to hold a "T" ("Thursday") goes as its
  // day like any other date.
  if (kf::parseIso8601(kf::toUtf8(trimmed))) return trimmed;
  return when->formattedDate(dates);
}

// Counts Unicode scalars rather than UTF-16 units, after trimming. A 22-character name made of
// letters and digits is taken as an identifier, but one space or hyphen inside it makes it an
// ordinary name.
bool isThingsIdentifier(kf::TextView text) {
  const kf::Text trimmed = kf::trimmed(text);
  size_t count = 0;
  bool allLetterOrNumber = true;
  for (const char32_t scalar : kf::scalars(trimmed)) {
    ++count;
    if (!isLetterOrNumber(scalar)) allLetterOrNumber = false;
  }
  if (count == 22 && allLetterOrNumber) return true;
  // The length test limits UUIDs to the 36-character form with hyphens; another spelling that the
  // parser might accept is still treated as a name.
  return count == 36 && kf::Uuid::parse(kf::TextView(trimmed)).has_value();
}

kf::Json thingsChecklistItemObject(kf::TextView title, bool isCompleted) {
  kf::JsonObject attributes;
  attributes.set("title", utf8(title));
  // The key is written just for finished items; an open one has no "completed" key rather than a
  // false value.
  if (isCompleted) attributes.set("completed", true);
  kf::JsonObject item;
  item.set("type", std::string("checklist-item"));
  item.set("attributes", std::move(attributes));
  return item;
}

// Optional attributes are added only when they hold something, so an absent or empty value leaves
// its key out instead of sending an empty string that could be read as a value.
kf::Json thingsToDoObject(const ThingsTaskRequest& request,
                          const std::optional<kf::Text>& listName) {
  kf::JsonObject attributes;
  attributes.set("title", utf8(request.title));
  if (listName) {
    const kf::Text list = kf::trimmed(*listName);
    // Exactly one of the two keys is written, since an identifier sent as "list" would be looked
    // up as a title. A name that is blank after trimming writes neither.
    if (!list.empty()) attributes.set(isThingsIdentifier(list) ? "list-id" : "list", utf8(list));
  }
  if (request.when) attributes.set("when", utf8(*request.when));
  if (!request.tags.empty()) {
    kf::JsonArray tags;
    for (const kf::Text& tag : request.tags) tags.emplace_back(utf8(tag));
    attributes.set("tags", std::move(tags));
  }
  if (request.isCompleted) attributes.set("completed", true);
  if (request.deadline) attributes.set("deadline", utf8(*request.deadline));
  if (request.notes && !request.notes->empty()) attributes.set("notes", utf8(*request.notes));
  if (request.heading && !request.heading->empty()) {
    attributes.set(isThingsIdentifier(*request.heading) ? "heading-id" : "heading",
                   utf8(*request.heading));
  }
  if (!request.subTasks.empty()) {
    kf::JsonArray items;
    // Tags, dates, notes and deeper levels of a sub-task are dropped here, because a checklist
    // item is given just a title and a completed flag.
    for (const ThingsTaskRequest& sub : request.subTasks) {
      items.push_back(thingsChecklistItemObject(sub.title, sub.isCompleted));
    }
    attributes.set("checklist-items", std::move(items));
  }
  kf::JsonObject todo;
  todo.set("type", std::string("to-do"));
  todo.set("attributes", std::move(attributes));
  return todo;
}

// The list name is repeated in each to-do, so it adds to the length of the URL once per request.
// The text is written as UTF-8 and converted back to UTF-16 for the caller.
kf::Text makeThingsJSON(const std::vector<ThingsTaskRequest>& requests,
                        const std::optional<kf::Text>& listName) {
  kf::JsonArray todos;
  todos.reserve(requests.size());
  for (const ThingsTaskRequest& request : requests)
    todos.push_back(thingsToDoObject(request, listName));
  auto written = kf::writeJson(kf::Json(std::move(todos)));
  if (!written) return u"[]";
  return kf::toUtf16(*written);
}

}  // namespace kestrow::exporting
