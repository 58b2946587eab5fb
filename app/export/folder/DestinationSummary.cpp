/*
 * Words the one-line description of where an export goes, chosen by the destination's preset. The
 * folder and tags are trimmed once at the top and handed to helpers for the presets with more than
 * two wordings. Nothing is opened or resolved along the way: the sentence rests on the stored
 * settings, the given path and the given date.
 */
#include "app/export/folder/DestinationSummary.h"

#include "app/export/folder/ExportFileName.h"
#include "app/export/folder/ExportImageLinks.h"
#include "app/export/model/ExportDestination.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Regex.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::exporting {

namespace {

using interchange::ExportPreset;

kf::Text inStraightQuotes(kf::TextView text) { return u"\"" + kf::Text(text) + u"\""; }

// Gives the note's path without its extension, which the caller adds. Slashes at both ends of the
// folder are cut so that the one put in between is the only one: "/Journal/" gives "Journal/" and
// the formatted name.
kf::Text dailyNotePath(const ExportDestination& destination, const kf::Text& folder, kf::Date date,
                       const kf::Calendar& calendar) {
  // Both arms are views, so the pattern points at the literal or at the destination's own string
  // and no temporary is left dangling.
  const kf::TextView pattern = destination.dailyNoteFormat.empty()
                                   ? kf::TextView(u"YYYY-MM-DD")
                                   : kf::TextView(destination.dailyNoteFormat);
  const kf::Text name = formatDatePattern(pattern, date, calendar);
  if (folder.empty()) return name;
  size_t start = 0;
  size_t end = folder.size();
  while (start < end && folder[start] == u'/') ++start;
  while (end > start && folder[end - 1] == u'/') --end;
  return folder.substr(start, end - start) + u"/" + name;
}

kf::Text obsidianSummary(const ExportDestination& destination, const kf::Text& folder,
                         kf::Date date, const kf::Calendar& calendar) {
  // The ending shared by all the sentences below, such as: the vault "Work", including images.
  const kf::Text tail = vaultPhrase(destination) + mediaSuffix(destination);
  if (!destination.appendToDailyNote) {
    if (folder.empty()) return u"Creates a new note in " + tail;
    return u"Creates a new note in " + folder + u" in " + tail;
  }
  // This mode names the note by its period, so the folder, the date format and the date play no
  // part in the sentence.
  if (destination.dailyNoteMode == u"advancedURI") {
    const kf::TextView period = destination.dailyNotePeriod;
    // Any other period, an empty one included, reads as daily.
    const kf::Text chosen = period == u"daily" || period == u"weekly" || period == u"monthly"
                                ? kf::Text(period)
                                : kf::Text(u"daily");
    return u"Appends to the " + chosen + u" note in " + tail;
  }
  return u"Appends to " + dailyNotePath(destination, folder, date, calendar) + u".md in " + tail;
}

// List and tags are independent: folder "Home" with tags "a, b" gives: Sends tasks to the list
// "Home" in Things, tagged a, b.
kf::Text thingsSummary(const kf::Text& folder, const kf::Text& tags) {
  kf::Text sentence = folder.empty()
                          ? kf::Text(u"Sends tasks to your Things Inbox")
                          : u"Sends tasks to the list " + inStraightQuotes(folder) + u" in Things";
  if (!tags.empty()) sentence += u", tagged " + tags;
  return sentence;
}

// The folder field holds a page link here. A link that yields no title still counts as a connected
// page, but the sentence leaves the raw link out.
kf::Text notionSummary(const kf::Text& folder) {
  if (folder.empty()) return u"Adds pages to your Notion workspace";
  if (const auto title = notionPageTitle(folder)) {
    return u"Adds pages under " + inStraightQuotes(*title) + u" in Notion";
  }
  return u"Adds pages under the connected Notion page";
}

}  // namespace

kf::Text vaultPhrase(const ExportDestination& destination) {
  if (const auto vault = trimmedNonEmpty(destination.vault))
    return u"the vault " + inStraightQuotes(*vault);
  return u"your last-opened vault";
}

kf::Text mediaSuffix(const ExportDestination& destination) {
  // Either grant is enough, and only its presence is tested; the bookmark is not resolved.
  const bool granted = destination.mediaFolderBookmark || destination.vaultBookmark;
  return destination.includeMedia && granted ? kf::Text(u", including images") : kf::Text();
}

std::optional<kf::Text> notionPageTitle(kf::TextView link) {
  const auto url = kf::UrlComponents::parse(link);
  if (!url) return std::nullopt;
  kf::Text component = lastPathComponent(url->path);
  // A link without a path, or with just the root, names no page.
  if (component.empty() || component == u"/") return std::nullopt;
  // Compiled once and reused by later calls. The anchor at the end means that only a trailing id
  // is cut, together with the hyphen before it: in "Meeting-Notes-" plus 32 hex digits the match
  // starts at 13, which leaves "Meeting-Notes".
  static const auto pageId = kf::Regex::compile(u"-?[0-9a-fA-F]{32}$");
  if (pageId) {
    if (const auto match = pageId->firstMatch(component)) {
      component.resize(static_cast<size_t>(match->range.location));
    }
  }
  // Hyphens at the edges turn into spaces too, which the trimming below removes: "-Plan-" ends as
  // "Plan".
  for (char16_t& unit : component) {
    if (unit == u'-') unit = u' ';
  }
  size_t start = 0;
  size_t end = component.size();
  while (start < end && (component[start] == u' ' || component[start] == u'\t')) ++start;
  while (end > start && (component[end - 1] == u' ' || component[end - 1] == u'\t')) --end;
  // Reached with nothing left when the component was only an id or only hyphens.
  if (start == end) return std::nullopt;
  return component.substr(start, end - start);
}

kf::Text summary(const ExportDestination& destination, const std::optional<kf::Text>& resolvedPath,
                 kf::Date date, const kf::Calendar& calendar) {
  // What the folder means depends on the preset: a path, a list, a group, a project or a page
  // link. Missing values become empty strings, so the cases below need only test for empty.
  const kf::Text folder = trimmedNonEmpty(destination.folder).value_or(u"");
  const kf::Text tags = trimmedNonEmpty(destination.tags).value_or(u"");
  const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
  if (!preset) return destination.displayName;
  // There is no default case, so a compiler that checks enum switches can point out a preset added
  // without a sentence.
  switch (*preset) {
    case ExportPreset::obsidian:
      return obsidianSummary(destination, folder, date, calendar);
    case ExportPreset::iaWriter:
      if (folder.empty()) {
        return u"Saves Markdown files to your iA Writer library" + mediaSuffix(destination);
      }
      return u"Saves Markdown files to " + folder + u" in your iA Writer library" +
             mediaSuffix(destination);
    case ExportPreset::bear:
      return tags.empty() ? kf::Text(u"Creates a new note in Bear")
                          : u"Creates a new note in Bear tagged " + tags;
    case ExportPreset::ulysses:
      return folder.empty()
                 ? kf::Text(u"Adds a new sheet to your Ulysses library")
                 : u"Adds a new sheet to the group " + inStraightQuotes(folder) + u" in Ulysses";
    case ExportPreset::craft:
      return u"Creates a text-only document in Craft";
    case ExportPreset::craftAPI:
      // Images are named without looking at includeMedia, unlike the file-based presets.
      return u"Creates a document in Craft, including images";
    case ExportPreset::appleNotes:
      return u"Copies notes to the clipboard for pasting into Apple Notes";
    case ExportPreset::appleNotesShortcut:
      return folder.empty()
                 ? kf::Text(u"Sends notes to Apple Notes")
                 : u"Sends notes to the " + inStraightQuotes(folder) + u" folder in Apple Notes";
    case ExportPreset::customFolder:
      if (!resolvedPath) return u"Writes Markdown files to a folder you choose";
      // Here includeMedia alone decides. mediaSuffix does not fit, because it asks for a media or
      // vault grant and this preset writes to the resolved folder.
      return u"Writes Markdown files to " + *resolvedPath +
             (destination.includeMedia ? kf::Text(u", including images") : kf::Text());
    case ExportPreset::notion:
      return notionSummary(folder);
    case ExportPreset::todoist:
      return folder.empty() ? kf::Text(u"Sends tasks to your Todoist Inbox")
                            : u"Sends tasks to the project " + inStraightQuotes(folder);
    case ExportPreset::things:
      return thingsSummary(folder, tags);
    case ExportPreset::reminders:
      return folder.empty() ? kf::Text(u"Creates reminders in your default list")
                            : u"Creates reminders in the list " + inStraightQuotes(folder);
  }
  // Reached only if the preset holds a value that no case names.
  return destination.displayName;
}

}  // namespace kestrow::exporting
