/*
 * Builds URL templates from destination settings and later fills such a template with one note.
 * Values known from the settings, such as vault and folder, are percent-encoded straight into the
 * template, while placeholders wait for fillURLTemplate. That step encodes each value before
 * inserting it, then appends the metadata parameters and checks the finished text. Craft takes its
 * own encoder and a looser final check.
 */
#include "app/export/urls/URLTemplates.h"

#include <utility>
#include <vector>

#include "app/export/folder/ExportFileName.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportDestinationService.h"
#include "app/export/model/TagMerging.h"
#include "app/export/urls/URLEncoding.h"
#include "app/export/urls/URLParamMetadataEmitter.h"
#include "core/interchange/ExportPresetCapabilities.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;

// An absent value stays absent instead of becoming empty text, which lets the callers choose
// another template shape for it.
std::optional<std::string> encodedValue(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return percentEncoded(*text, URLCharacterSet::parameter);
}

// The folder trimmed, with one trailing "/" dropped when `dropSlash`.
std::optional<std::string> encodedFolder(const std::optional<kf::Text>& folder, bool dropSlash) {
  auto trimmedFolder = trimmedNonEmpty(folder);
  // The templates that ask for this put their own "/" before the file name: "Notes/" becomes
  // "Notes", where keeping the slash would give "Notes//{title}".
  if (trimmedFolder && dropSlash && trimmedFolder->ends_with(u'/')) trimmedFolder->pop_back();
  return encodedValue(trimmedFolder);
}

// An unset or unknown period falls back to "daily". An empty optional equals neither word, so the
// dereference is reached only with a value.
std::string dailyPeriod(const std::optional<kf::Text>& period) {
  if (period == u"weekly" || period == u"monthly") return kf::toUtf8(*period);
  return "daily";
}

std::string obsidianTemplate(const URLTemplateOptions& options) {
  const auto vault = encodedValue(trimmedNonEmpty(options.vault));
  // The "&" belongs to the vault part, so without a vault the query begins directly with the next
  // parameter.
  const std::string vaultPart = vault ? "vault=" + *vault + "&" : "";
  const auto folder = encodedFolder(options.folder, true);
  if (!options.appendToDailyNote) {
    return "obsidian://new?" + vaultPart +
           (folder ? "file=" + *folder + "/{title}" : "name={title}") +
           "&content={content}&overwrite&silent";
  }
  if (options.dailyNoteMode != u"advancedURI") {
    return "obsidian://new?" + vaultPart +
           (folder ? "file=" + *folder + "/{date}" : "file={date}") +
           "&content={content}&append=true&silent";
  }
  return "obsidian://advanced-uri?" + vaultPart + dailyPeriod(options.dailyNotePeriod) +
         "=true&mode=append&data={content}";
}

std::optional<std::string> craftTemplate(const URLTemplateOptions& options) {
  // For Craft the vault option holds a link, and both the space and the location are taken from
  // it. The space is required; a missing location leaves "folderId=" with an empty value.
  const auto space = encodedValue(linkQueryValue(options.vault, "spaceId"));
  if (!space) return std::nullopt;
  const auto location = encodedValue(craftLocationID(options.vault));
  return "craftdocs://createdocument?spaceId=" + *space +
         "&title={title}&content={content}&folderId=" + location.value_or("");
}

std::optional<std::string> presetTemplate(const URLTemplateOptions& options, ExportPreset preset) {
  switch (preset) {
    case ExportPreset::obsidian:
      return obsidianTemplate(options);
    case ExportPreset::iaWriter: {
      const auto folder = encodedFolder(options.folder, true);
      return "ia-writer://new?path=" + folder.value_or("") + "/{title}.md&text={content}" +
             "&new-window=true";
    }
    case ExportPreset::bear:
      return "bear://x-callback-url/create?title={title}&text={content}&tags={tags}&open_note=no";
    case ExportPreset::ulysses: {
      // The trailing slash stays here, because the group is a value of its own with no file name
      // joined to it.
      const auto group = encodedFolder(options.folder, false);
      // This literal is already encoded: "%23%20" is "# " and "%0A%0A" two line feeds, which makes
      // the title a Markdown heading above the body.
      return "ulysses://x-callback-url/new-sheet?text=%23%20{title}%0A%0A{content}"
             "&format=markdown" +
             (group ? "&group=" + *group : "");
    }
    case ExportPreset::craft:
      return craftTemplate(options);
    default:
      return std::nullopt;
  }
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    // Stepping over the inserted value keeps a placeholder inside it from being replaced again,
    // which could loop forever. In "a{title}b" with the value "xyz", the search resumes at index
    // 4.
    at += value.size();
  }
}

kf::Text preparedBody(kf::TextView body, const ExportDestination& destination, bool isCraft) {
  kf::Text prepared(body);
  // The line feeds join the body before encoding, so they are encoded with it. The "advancedURI"
  // mode gets none.
  if (destination.appendToDailyNote && destination.dailyNoteMode != u"advancedURI") {
    prepared.insert(0, u"\n\n");
  }
  if (isCraft) prepared = ExportDestinationService::stripLocalFileImages(prepared);
  return prepared;
}

void appendMetadataParameters(std::string& text, const ExportDestination& destination,
                              const markup::MetadataValues& metadata, bool isCraft) {
  const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
  // An identifier that names no known preset has no capability table to consult, so the text stays
  // as it is.
  if (!preset) return;
  const auto items = urlSchemeMetadataParameters(metadata, interchange::staticCapabilities(*preset),
                                                 destination.tags, destination.tagMergeMode,
                                                 destination.emitMetadata);
  for (const URLParameter& item : items) {
    // Tags reach the URL through "{tags}" only.
    if (item.name == u"tags") continue;
    const kf::Text value = item.value.value_or(kf::Text());
    // The separator is decided anew for each item from the text so far: a template without a query
    // gets "?" for the first parameter and "&" for the next, since the first has brought the "?"
    // in.
    text += text.find('?') == std::string::npos ? '?' : '&';
    text += kf::toUtf8(item.name);
    text += '=';
    text += isCraft ? encodeCraftURLParameter(value) : encodeURLParameter(value);
  }
}

}  // namespace

std::optional<kf::Text> urlTemplateForPreset(const URLTemplateOptions& options,
                                             interchange::ExportPreset preset) {
  const auto text = presetTemplate(options, preset);
  if (!text) return std::nullopt;
  return kf::toUtf16(*text);
}

std::optional<std::string> fillURLTemplate(kf::TextView title, kf::TextView body,
                                           const ExportDestination& destination,
                                           const markup::MetadataValues& metadata, kf::Date now) {
  if (!destination.urlSchemeTemplate) return std::nullopt;
  const bool isCraft = destination.presetId == u"craft";
  const auto encode = [isCraft](kf::TextView value) {
    return isCraft ? encodeCraftURLParameter(value) : encodeURLParameter(value);
  };
  std::string text = kf::toUtf8(*destination.urlSchemeTemplate);
  replaceAll(text, "{title}", encode(title));
  replaceAll(text, "{content}", encode(preparedBody(body, destination, isCraft)));
  if (text.find("{date}") != std::string::npos) {
    replaceAll(text, "{date}", encode(formatDatePattern(destination.dailyNoteFormat, now)));
  }
  // The note's tags obey the same metadata switch as in the emitter. The merge runs only for a
  // template that asks for tags.
  if (text.find("{tags}") != std::string::npos) {
    const std::vector<kf::Text> noteTags =
        destination.emitMetadata ? metadata.tags() : std::vector<kf::Text>{};
    replaceAll(text, "{tags}",
               encode(mergeTags(destination.tagMergeMode, noteTags, destination.tags)));
  }
  // This must follow the replacements: braces in a metadata value would otherwise be taken for
  // placeholders.
  appendMetadataParameters(text, destination, metadata, isCraft);
  if (isCraft) {
    // Taken as the bytes stand; only a text that cannot name an application fails.
    if (!urlScheme(text)) return std::nullopt;
    return text;
  }
  // The parse is only a check; the text returned is the one built above, not one reassembled from
  // the parsed parts.
  if (!kf::UrlComponents::parse(std::string_view(text))) return std::nullopt;
  return text;
}

std::optional<std::string> makeThingsURL(kf::TextView json) {
  std::string text = "things:///json?data=" + percentEncoded(json, URLCharacterSet::parameter);
  if (!kf::UrlComponents::parse(std::string_view(text))) return std::nullopt;
  return text;
}

}  // namespace kestrow::exporting
