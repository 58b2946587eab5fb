#include "app/export/folder/ExportImageLinks.h"

#include <algorithm>
#include <string>

#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::exporting {

namespace {

// Budget for one search of note text, so a pathological note cannot hang an export.
constexpr int32_t imageLinkTimeLimit = 2000;

const kf::Regex* imageTargetPattern() {
  static const auto pattern =
      kf::Regex::compile(uR"(!\[[^\]]*\]\((file:///[^\)]+)\))", {.timeLimit = imageLinkTimeLimit});
  return pattern ? &*pattern : nullptr;
}

const kf::Regex* imageAltAndTargetPattern() {
  static const auto pattern = kf::Regex::compile(uR"(!\[([^\]]*)\]\((file:///[^\)]+)\))",
                                                 {.timeLimit = imageLinkTimeLimit});
  return pattern ? &*pattern : nullptr;
}

kf::TextView slice(kf::TextView text, kf::Range range) {
  // A group without a match gives an empty view, since its location is no valid offset for substr.
  if (!range.isFound()) return {};
  return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

kf::Text repeatedParent(int64_t depth) {
  kf::Text prefix;
  for (int64_t level = 0; level < depth; ++level) prefix += u"../";
  return prefix;
}

}  // namespace

std::optional<std::filesystem::path> localImagePath(kf::TextView target) {
  auto url = kf::UrlComponents::parse(target);
  if (!url || !url->hasScheme("file")) return std::nullopt;
  return url->filePath();
}

kf::Text lastPathComponent(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Text without a slash is returned whole. For "/" alone the loop above stops at one character,
  // and the part after the slash is empty.
  const size_t slash = text.rfind('/');
  return kf::toUtf16(slash == std::string::npos ? text : text.substr(slash + 1));
}

std::vector<kf::Text> collectLocalImageNames(kf::TextView markdown) {
  std::vector<kf::Text> names;
  const kf::Regex* pattern = imageTargetPattern();
  if (pattern == nullptr) return names;
  for (const kf::RegexMatch& match : pattern->allMatches(markdown)) {
    if (auto path = localImagePath(slice(markdown, match.group(1)))) {
      names.push_back(lastPathComponent(*path));
    }
  }
  return names;
}

kf::Text relativizeImagePaths(kf::TextView markdown, const std::filesystem::path& mediaBase,
                              int64_t depth) {
  kf::Text text(markdown);
  const kf::Regex* pattern = imageAltAndTargetPattern();
  if (pattern == nullptr) return text;
  const auto matches = pattern->allMatches(markdown);
  if (matches.empty()) return text;
  std::string base = mediaBase.string();
  // The closing slash keeps "/m/media2/x.png" from passing as inside "/m/media", and leaves no
  // leading slash on the part after the base.
  if (!base.ends_with('/')) base += '/';
  const kf::Text prefix = repeatedParent(depth);
  static const kf::Logger log("ExportDestinationService");
  // Goes from the last match to the first: the ranges count from the start of the original
  // markdown, so an edit must not shift text that is still to be replaced.
  std::for_each(matches.rbegin(), matches.rend(), [&](const kf::RegexMatch& match) {
    const auto path = localImagePath(slice(markdown, match.group(2)));
    if (!path) return;
    const std::string pathText = path->string();
    if (!pathText.starts_with(base)) {
      log.error("Image path not relativized — outside media base: {} (base: {})",
                kf::priv(pathText), kf::pub(base));
      return;
    }
    kf::Text link = u"![";
    link += slice(markdown, match.group(1));
    link += u"](";
    link += prefix;
    // With base "/m/media/", depth 2 and the path "/m/media/a/cat.png", the link target becomes
    // "../../a/cat.png".
    link += kf::toUtf16(pathText.substr(base.size()));
    link += u")";
    text.replace(static_cast<size_t>(match.range.location), static_cast<size_t>(match.range.length),
                 link);
  });
  return text;
}

std::optional<bool> parseBoolWord(kf::TextView text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
  while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  kf::Text word(text.substr(start, end - start));
  for (char16_t& unit : word) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  if (word == u"true" || word == u"yes" || word == u"1" || word == u"on") return true;
  if (word == u"false" || word == u"no" || word == u"0" || word == u"off") return false;
  return std::nullopt;
}

}  // namespace kestrow::exporting
