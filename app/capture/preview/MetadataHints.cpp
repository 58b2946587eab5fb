/*
 * Builds the localized sentence that tells what a metadata line does to the note. metadataHint is
 * the way in: content that splits into segments is parsed into pairs, and a lone pair takes the
 * same path as an unsplit line, while several pairs are listed together by multiPairMetadataHint.
 * On the single path metadataLineHint separates key from value and singlePairMetadataHint picks
 * the wording by key. Content without a key ends in freeformMetadataHint. The code keeps no state
 * and works on the text alone.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "app/capture/preview/MatchPreviewEngine.h"
#include "core/markup/MetadataPriority.h"
#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

// The hint of a metadata line: what its key and value do to the note.
namespace kestrow::capture {

namespace {

// Entries are in lower case because singlePairMetadataHint looks up the lowered key here. With an
// empty value these keys are worded as cleared, other keys as set.
constexpr std::array<kf::TextView, 7> clearableMetadataKeys{
    u"tags", u"aliases", u"source", u"status", u"priority", u"due", u"archived"};

// The first `limit - 1` characters and "…" past `limit` characters; no quotes.
kf::Text shortenedMetadataText(kf::TextView text, int64_t limit) {
  // With a limit of 60, a text of 60 characters stays whole, and one of 61 becomes 59 characters
  // plus the ellipsis, 60 again.
  if (kf::charCount(text) <= limit) return kf::Text(text);
  return kf::prefixChars(text, limit - 1) + u"\u2026";
}

// The comma-separated parts of `value`, trimmed, each behind `marker`, the empty ones left out
// (a part that is the marker alone counts as empty).
kf::Text metadataListText(kf::TextView value, kf::TextView marker) {
  kf::Text joined;
  size_t start = 0;
  while (start <= value.size()) {
    // After the last comma find gives npos, which min turns into the size; start then lands one
    // past the end and the loop stops. With the marker "#", the value " a, ,b" becomes "#a, #b".
    const size_t end = std::min(value.find(u',', start), value.size());
    const kf::TextView part = kf::trimmedView(value.substr(start, end - start));
    if (!part.empty()) {
      if (!joined.empty()) joined += u", ";
      joined += kf::Text(marker) + kf::Text(part);
    }
    start = end + 1;
  }
  // The limit counts markers and separators too, so the cut can fall inside an entry. An empty
  // list stays empty, which singlePairMetadataHint tests for.
  return shortenedMetadataText(joined, 60);
}

// Expects a trimmed value, as it strips no spaces itself. A word outside these four counts as
// false, so "archived=no" and "archived=later" both read as unarchiving.
bool isTrueMetadataWord(kf::TextView value) {
  const kf::Text lower = kf::lowerDefault(value);
  return lower == u"true" || lower == u"yes" || lower == u"1" || lower == u"on";
}

kf::Text setsKeyHint(kf::TextView text) {
  return kf::trf("Sets %@",
                 "Capture-bar hint; the placeholder is either a metadata key name on its own, or "
                 "a comma-joined list of key + quoted value for a multi-pair line",
                 text);
}

kf::Text priorityHint(kf::TextView value) {
  const std::optional<markup::MetadataPriority> priority = markup::parseMetadataPriority(value);
  if (!priority) {
    return kf::trf("Sets priority %@",
                   "Capture-bar hint; the placeholder is an unrecognized priority value",
                   MatchPreviewEngine::quoted(value));
  }
  switch (*priority) {
    case markup::MetadataPriority::p1:
      return kf::tr("Sets priority high", "Capture-bar hint");
    case markup::MetadataPriority::p2:
      return kf::tr("Sets priority medium", "Capture-bar hint");
    case markup::MetadataPriority::p3:
      // Leaves the switch for the return below it, so that the function ends in a return on every
      // path.
      break;
  }
  return kf::tr("Sets priority low", "Capture-bar hint");
}

// One "key=value" pair; `key` and `value` are trimmed and the key is not empty.
kf::Text singlePairMetadataHint(kf::TextView key, kf::TextView value) {
  // The lowered key serves the comparisons, while a key without its own wording is shown as typed:
  // "Color=red" names "Color", but "TAGS=" clears "tags".
  const kf::Text lowerKey = kf::lowerDefault(key);
  if (value.empty()) {
    if (std::find(clearableMetadataKeys.begin(), clearableMetadataKeys.end(), lowerKey) !=
        clearableMetadataKeys.end()) {
      return kf::trf("Clears %@",
                     "Capture-bar hint; the placeholder is a reserved metadata key name in "
                     "canonical English (tags, aliases, source, status, priority, due, archived)",
                     lowerKey);
    }
    return setsKeyHint(key);
  }
  if (lowerKey == u"tags") {
    const kf::Text tags = metadataListText(value, u"#");
    // A value such as ", ," is not empty but holds no entries, so its raw text is shown instead of
    // an empty list.
    if (tags.empty()) {
      return kf::trf("Sets tags to %@", "Capture-bar hint", shortenedMetadataText(value, 50));
    }
    return kf::trf("Adds tags %@", "Capture-bar hint; the placeholder is a list of tags", tags);
  }
  if (lowerKey == u"aliases") {
    const kf::Text aliases = metadataListText(value, u"");
    if (aliases.empty()) {
      return kf::trf("Sets aliases to %@", "Capture-bar hint", shortenedMetadataText(value, 50));
    }
    return kf::trf("Adds aliases %@", "Capture-bar hint; the placeholder is a list of alias names",
                   aliases);
  }
  const kf::Text q = MatchPreviewEngine::quoted(value);
  if (lowerKey == u"source") return kf::trf("Sets source to %@", "Capture-bar hint", q);
  if (lowerKey == u"status") return kf::trf("Sets status to %@", "Capture-bar hint", q);
  if (lowerKey == u"priority") return priorityHint(value);
  if (lowerKey == u"due") return kf::trf("Sets due date to %@", "Capture-bar hint", q);
  if (lowerKey == u"archived") {
    return isTrueMetadataWord(value) ? kf::tr("Archives the note", "Capture-bar hint")
                                     : kf::tr("Unarchives the note", "Capture-bar hint");
  }
  return kf::trf("Sets %@ to %@", "Capture-bar hint; the first placeholder is a metadata key name",
                 key, q);
}

kf::Text metadataLineHint(kf::TextView content) {
  // Splits at the first equals sign, so "source=a=b" has the key "source" and the value "a=b".
  const size_t equals = content.find(u'=');
  if (equals == kf::TextView::npos) return MatchPreviewEngine::freeformMetadataHint(content);
  const kf::TextView key = kf::trimmedView(content.substr(0, equals));
  if (key.empty()) return MatchPreviewEngine::freeformMetadataHint(content);
  return singlePairMetadataHint(key, kf::trimmedView(content.substr(equals + 1)));
}

}  // namespace

kf::Text MatchPreviewEngine::metadataHint(kf::TextView content) {
  if (const auto segments = markup::MetadataValues::splitSegments(content)) {
    const markup::MetadataValues values = markup::MetadataValues::parseLines(*segments);
    if (values.pairs.size() == 1) {
      const markup::MetadataPair& pair = values.pairs.front();
      // Joined back into "key=value" so that a lone pair gets the wording of an unsplit line, with
      // the same trimming and the same check for a blank key.
      return metadataLineHint(pair.key + u"=" + pair.value);
    }
    return multiPairMetadataHint(values.pairs);
  }
  return metadataLineHint(content);
}

kf::Text MatchPreviewEngine::multiPairMetadataHint(const std::vector<markup::MetadataPair>& pairs) {
  constexpr size_t shown = 3;
  kf::Text joined;
  for (size_t i = 0; i < std::min(pairs.size(), shown); ++i) {
    if (!joined.empty()) joined += u", ";
    joined += pairs[i].key;
    // A key without a value is listed bare. With five pairs, three are listed and plusMoreHint
    // gets the remaining 2.
    if (!pairs[i].value.empty()) joined += u" " + quoted(pairs[i].value, 24);
  }
  kf::Text sentence = setsKeyHint(joined);
  if (pairs.size() <= shown) return sentence;
  // The size is above `shown` here, so the unsigned subtraction cannot wrap.
  return plusMoreHint(sentence, static_cast<int64_t>(pairs.size() - shown));
}

kf::Text MatchPreviewEngine::freeformMetadataHint(kf::TextView text) {
  const kf::TextView trimmed = kf::trimmedView(text);
  if (trimmed.empty()) return kf::tr("Adds metadata", "Capture-bar hint");
  return kf::trf("Adds metadata %@", "Capture-bar hint", quoted(trimmed));
}

}  // namespace kestrow::capture
