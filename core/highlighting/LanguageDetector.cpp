/*
 * Scores a bounded sample of the code against one grammar after another by the share of it that
 * falls into parse errors, then weighs the best grammar against highlight.js. The general scan
 * runs first, the text probes may replace its winner, and highlight.js is asked only if the
 * remaining candidate is not convincing. The result is stored as a plan made from kind and
 * identifier alone, so a later answer for the same key comes back with confidence 1, or 0 for
 * none.
 */
#include "core/highlighting/LanguageDetector.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include <tree_sitter/api.h>

#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/RouterCache.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Regex.h"
#include "platform/base/Unicode.h"

namespace kestrow::highlighting {

namespace {

constexpr int64_t minimumCharacters = 16;
constexpr double convincingConfidence = 0.85;
constexpr double highlightJSThreshold = 0.5;
// Ratios are UTF-16 bytes over UTF-8 bytes, so for ASCII text 0.3 is reached when 15 of 100
// characters lie in errors: 30 / 100.
constexpr double fairErrorRatio = 0.3;
constexpr double earlyStopRatio = 0.01;
// The relevance is divided by this and capped at 1: 15 gives 0.5, just enough for
// highlightJSThreshold, and 60 gives 1.
constexpr double relevanceForCertainty = 30;

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

// Bytes of the (UTF-16) parse that lie inside ERROR or missing nodes; nodes without an error
// below them are not entered.
uint64_t errorWeight(TSNode root) {
  uint64_t weight = 0;
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    const TSNode node = stack.back();
    stack.pop_back();
    // An ERROR node counts with its whole range and is not entered, so errors nested in it are not
    // counted twice.
    if (ts_node_is_missing(node) || std::strcmp(ts_node_type(node), "ERROR") == 0) {
      weight += ts_node_end_byte(node) - ts_node_start_byte(node);
      continue;
    }
    if (!ts_node_has_error(node)) continue;
    const uint32_t count = ts_node_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_child(node, i);
      if (!ts_node_is_null(child)) stack.push_back(child);
    }
  }
  return weight;
}

bool anyMatch(const kf::Expected<kf::Regex, kf::RegexError>& regex, kf::TextView text) {
  return regex && regex->firstMatch(text).has_value();
}

bool looksLikeHtml(kf::TextView sample) {
  static const auto doctype = kf::Regex::compile(u"<!DOCTYPE", {.caseInsensitive = true});
  if (anyMatch(doctype, sample)) return true;
  static const auto tag =
      kf::Regex::compile(u"<([a-z][a-z0-9]*)\\b[^>]*>", {.caseInsensitive = true});
  if (!tag) return false;
  // Distinct lower-cased names are counted: "<div><DIV>" holds one and fails, "<ul><li>" holds two
  // and passes. Closing tags do not match, since the pattern wants a letter right after "<".
  std::set<kf::Text> names;
  for (const auto& match : tag->allMatches(sample)) {
    const auto group = match.group(1);
    if (!group.isFound()) continue;
    names.insert(kf::lowerDefault(
        sample.substr(static_cast<size_t>(group.location), static_cast<size_t>(group.length))));
    if (names.size() >= 2) return true;
  }
  return false;
}

bool looksLikePhp(kf::TextView sample) {
  static constexpr std::array<kf::TextView, 6> signs{u"<?php",  u"?>",       u"$_GET",
                                                     u"$_POST", u"$_SERVER", u"$_REQUEST"};
  return std::any_of(signs.begin(), signs.end(),
                     [&](kf::TextView sign) { return sample.find(sign) != kf::TextView::npos; });
}

bool looksLikeShell(kf::TextView sample) {
  if (sample.starts_with(u"#!")) {
    // Without a line break, find gives npos and the whole sample is the first line. A shebang that
    // lacks "sh", such as one for python, is still tried against the patterns below.
    const auto firstLine = sample.substr(0, sample.find(u'\n'));
    if (firstLine.find(u"sh") != kf::TextView::npos) return true;
  }
  // One match is enough, so the probe is loose: a PHP variable such as "$name" passes as well. The
  // error ratio measured in signatureChoice has to back it up.
  static const std::array<kf::Expected<kf::Regex, kf::RegexError>, 6> signs{
      kf::Regex::compile(u"(?<!\\|)\\|(?!\\|)"),  // a single pipe
      kf::Regex::compile(u"\\$\\("),
      kf::Regex::compile(u"`[^`]+`"),  // command substitution in backticks
      kf::Regex::compile(u"\\$\\{"),
      kf::Regex::compile(u"\\$\\w+"),
      kf::Regex::compile(u"(?:^|\\s)(?:>>|<<)(?=\\s)"),
  };
  return std::any_of(signs.begin(), signs.end(),
                     [&](const auto& regex) { return anyMatch(regex, sample); });
}

bool looksLikeYaml(kf::TextView sample) {
  static const auto key = kf::Regex::compile(u"(?m)^[A-Za-z_][A-Za-z0-9_-]*:\\s+\\S");
  return key && key->allMatches(sample).size() >= 2;
}

// The first 2048 bytes of the code's UTF-8 form, decoded again (a character cut at the end
// becomes U+FFFD).
kf::Text sampleOf(kf::TextView code) {
  const std::string utf8 = kf::toUtf8(code);
  if (utf8.size() <= RouterCache::hashedPrefixBytes) return kf::Text(code);
  return kf::toUtf16(std::string_view(utf8).substr(0, RouterCache::hashedPrefixBytes));
}

Plan planFor(const DetectorResult& result) {
  switch (result.kind) {
    case DetectorResult::Kind::treeSitter:
      return Plan::tree(result.canonicalID);
    case DetectorResult::Kind::highlightJS:
      return Plan::hljs(result.canonicalID);
    case DetectorResult::Kind::none:
      break;
  }
  return Plan::plain();
}

DetectorResult resultFor(const Plan& plan) {
  switch (plan.kind()) {
    case Plan::Kind::tree:
      return DetectorResult::treeSitter(plan.language(), 1.0);
    case Plan::Kind::hljs:
      return DetectorResult::highlightJS(plan.language(), 1.0);
    case Plan::Kind::plain:
      break;
  }
  return DetectorResult::none();
}

}  // namespace

LanguageDetector::LanguageDetector()
    : registry_(&LanguageRegistry::shared()),
      cache_(&RouterCache::shared()),
      autoDetect_([](kf::TextView sample) {
        // The host is asked for when detection gets this far, not when the detector is
        // constructed.
        return HighlightJSContextHost::shared().highlightAuto(sample);
      }) {}

LanguageDetector::LanguageDetector(LanguageRegistry& registry, RouterCache& cache,
                                   AutoDetect autoDetect)
    : registry_(&registry), cache_(&cache), autoDetect_(std::move(autoDetect)) {}

LanguageDetector& LanguageDetector::shared() {
  static LanguageDetector& instance = *std::make_unique<LanguageDetector>().release();
  return instance;
}

// Together with signatureLanguages() this covers 19 of the 24 registered grammars; csharp, kotlin,
// haskell, elixir and scala are in neither list, so the grammar scans never name them.
const std::array<kf::Text, 15>& LanguageDetector::generalCandidates() {
  static const std::array<kf::Text, 15> names{
      u"json", u"toml", u"css",    u"rust",       u"go",         u"swift", u"sql", u"c",
      u"cpp",  u"lua",  u"python", u"javascript", u"typescript", u"ruby",  u"java"};
  return names;
}

const std::array<kf::Text, 4>& LanguageDetector::signatureLanguages() {
  static const std::array<kf::Text, 4> names{u"html", u"php", u"bash", u"yaml"};
  return names;
}

bool LanguageDetector::looksLike(kf::TextView language, kf::TextView sample) {
  if (language == u"html") return looksLikeHtml(sample);
  if (language == u"php") return looksLikePhp(sample);
  if (language == u"bash") return looksLikeShell(sample);
  if (language == u"yaml") return looksLikeYaml(sample);
  return false;
}

std::optional<double> LanguageDetector::errorRatio(kf::TextView language,
                                                   kf::TextView sample) const {
  const auto id = LanguageRegistry::canonicalize(language);
  if (!id) return std::nullopt;
  const auto configuration = registry_->cachedConfiguration(*id);
  if (!configuration || configuration->grammar == nullptr) return std::nullopt;
  const size_t bytes = kf::toUtf8(sample).size();
  if (bytes == 0) return std::nullopt;
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), configuration->grammar)) return std::nullopt;
  // The length is in bytes, two for each UTF-16 unit. Node offsets come back in bytes of the same
  // encoding, which is what errorWeight adds up.
  std::unique_ptr<TSTree, TreeDeleter> tree(ts_parser_parse_string_encoding(
      parser.get(), nullptr, reinterpret_cast<const char*>(sample.data()),
      static_cast<uint32_t>(sample.size() * 2), TSInputEncodingUTF16LE));
  if (!tree) return std::nullopt;
  return static_cast<double>(errorWeight(ts_tree_root_node(tree.get()))) /
         static_cast<double>(bytes);
}

std::optional<LanguageDetector::TreeCandidate> LanguageDetector::generalScan(
    kf::TextView sample) const {
  std::optional<TreeCandidate> best;
  for (const auto& name : generalCandidates()) {
    const auto ratio = errorRatio(name, sample);
    if (!ratio) continue;
    // The strict comparison keeps the earlier grammar on a tie, so the order of the candidates
    // matters.
    if (!best || *ratio < best->errorRatio) best = TreeCandidate{name, *ratio};
    // Every earlier ratio was at least 0.01, or the loop would have ended there, so the grammar
    // that stops the scan is also the best one.
    if (*ratio < earlyStopRatio) break;
  }
  return best;
}

std::optional<LanguageDetector::TreeCandidate> LanguageDetector::signatureChoice(
    kf::TextView sample) const {
  std::optional<TreeCandidate> best;
  for (const auto& name : signatureLanguages()) {
    if (!looksLike(name, sample)) continue;
    const auto ratio = errorRatio(name, sample);
    if (!ratio || *ratio >= fairErrorRatio) continue;
    if (!best || *ratio < best->errorRatio) best = TreeCandidate{name, *ratio};
  }
  return best;
}

DetectorResult LanguageDetector::decide(
    const std::optional<TreeCandidate>& tree,
    const std::function<std::optional<HighlightJSDetection>()>& askHighlightJS) {
  double treeConfidence = 0;
  // The ratio can reach 2, so from 1 upwards the confidence stays 0 instead of going negative.
  if (tree && tree->errorRatio < 1) treeConfidence = 1 - tree->errorRatio;
  if (tree && treeConfidence >= convincingConfidence) {
    return DetectorResult::treeSitter(tree->language, treeConfidence);
  }
  double highlightJSConfidence = 0;
  if (const auto detection = askHighlightJS()) {
    highlightJSConfidence = std::clamp(detection->relevance / relevanceForCertainty, 0.0, 1.0);
    // On equal confidence highlight.js wins. With an error ratio of 0.25 the grammar has 0.75:
    // relevance 24 gives 0.8 and wins here, relevance 18 gives 0.6 and leaves the block to the
    // grammar below.
    if (highlightJSConfidence >= highlightJSThreshold && treeConfidence <= highlightJSConfidence) {
      return DetectorResult::highlightJS(detection->language, highlightJSConfidence);
    }
  }
  // Neither side may win: with a ratio of 0.4 and relevance 15, highlight.js has 0.5 against the
  // grammar's 0.6 and loses above, and the grammar fails this limit.
  if (tree && tree->errorRatio < fairErrorRatio && highlightJSConfidence <= treeConfidence) {
    return DetectorResult::treeSitter(tree->language, treeConfidence);
  }
  return DetectorResult::none();
}

DetectorResult LanguageDetector::detect(kf::TextView code) const {
  // Fewer than 16 characters: the first 15 reach the end.
  if (kf::offsetAfterChars(code, minimumCharacters - 1) == static_cast<int64_t>(code.size())) {
    return DetectorResult::none();
  }
  const RouteKey key{.contentHash = RouterCache::contentHash(code), .hint = std::nullopt};
  if (const auto plan = cache_->plan(key)) return resultFor(*plan);

  const kf::Text sample = sampleOf(code);
  if (sample.empty()) return DetectorResult::none();
  // The replacement below happens even when the general ratio is lower: with python at 0.05 and
  // yaml at 0.2, yaml is kept. Its confidence of 0.8 is not convincing, so highlight.js is then
  // asked, although python alone would have been accepted at once.
  auto tree = generalScan(sample);
  // A signature language whose grammar agrees replaces the general candidate.
  if (auto choice = signatureChoice(sample)) tree = std::move(choice);
  auto result = decide(tree, [&] { return autoDetect_(sample); });
  // None is stored too, as a plain plan, so a cache hit spares the parsing for undetected code as
  // well.
  cache_->setPlan(planFor(result), key);
  return result;
}

void LanguageDetector::resetCache() const { cache_->reset(); }

}  // namespace kestrow::highlighting
