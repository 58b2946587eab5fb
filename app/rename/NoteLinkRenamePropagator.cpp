#include "app/rename/NoteLinkRenamePropagator.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/OpenNoteRegistry.h"
#include "app/vault/NoteLinkIndex.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/LineLexer.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Lines.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rename {

namespace {

using markup::ItemType;
using markup::LineLexResult;

const kf::Logger& renameLog() {
  static const kf::Logger logger("NoteRename");
  return logger;
}

constexpr kf::TextView linkOpener = u"[[";

bool holdsLinkOpener(kf::TextView text) { return text.find(linkOpener) != kf::TextView::npos; }

// The running-text types whose links follow a rename; every other type is code, math, a
// comment, a directive or an escape, whose text is never a link.
bool rewritesLinksOf(ItemType type) {
  // Running text, and table rows, whose cells are running text.
  return markup::holdsInlineSpans(type) || type == ItemType::table;
}

bool isExamined(const LineLexResult::Kind& kind) {
  if (std::holds_alternative<LineLexResult::PlainText>(kind) ||
      std::holds_alternative<LineLexResult::Heading>(kind)) {
    return true;
  }
  if (const auto* item = std::get_if<LineLexResult::SingleLineItem>(&kind)) {
    return rewritesLinksOf(item->type);
  }
  if (const auto* content = std::get_if<LineLexResult::BlockContent>(&kind)) {
    return rewritesLinksOf(content->type);
  }
  return false;
}

// A link as written, cut into its target (spaces kept), its fragment (from the target's first
// "#") and its display text (from the first "|"), each with its delimiter.
struct WrittenLink {
  kf::TextView target;
  kf::TextView fragment;
  kf::TextView display;
};

WrittenLink writtenLink(kf::TextView linkText) {
  kf::TextView inner = linkText;
  if (inner.size() >= 4 && inner.substr(0, 2) == u"[[" && inner.substr(inner.size() - 2) == u"]]") {
    inner = inner.substr(2, inner.size() - 4);
  }
  const size_t bar = inner.find(u'|');
  const kf::TextView display = bar == kf::TextView::npos ? kf::TextView() : inner.substr(bar);
  const kf::TextView target = bar == kf::TextView::npos ? inner : inner.substr(0, bar);
  const size_t hash = target.find(u'#');
  if (hash == kf::TextView::npos) return {.target = target, .fragment = {}, .display = display};
  return {.target = target.substr(0, hash), .fragment = target.substr(hash), .display = display};
}

// The link with the target replaced by `newName`: the fragment and the display text are kept
// as they stand.
kf::Text replacementLink(const WrittenLink& written, kf::TextView newName) {
  kf::Text link;
  link.reserve(4 + newName.size() + written.fragment.size() + written.display.size());
  link += u"[[";
  link += newName;
  link += written.fragment;
  link += written.display;
  link += u"]]";
  return link;
}

struct RenameNames {
  kf::TextView oldVaultPath;
  kf::TextView oldTitle;
  kf::TextView newVaultPath;
  kf::TextView newTitle;
  bool rewriteBareTitles = false;
  // Whether another note of the vault has the NFC path (see `rewriteLinks`); may be empty.
  std::function<bool(const kf::Text&)> isOtherNotePath;
};

// Whether a note had the NFC path before the rename: the renamed note had the old one and not
// the new one.
bool wasKnownPath(const kf::Text& path, const RenameNames& names) {
  if (path == names.oldVaultPath) return true;
  if (path == names.newVaultPath) return false;
  return names.isOtherNotePath && names.isOtherNotePath(path);
}

// The replacements of one line's content, at their places in the whole line.
std::vector<LinkReplacement> replacementsIn(
    kf::TextView content, int64_t contentLocation, const RenameNames& names,
    const markup::MarkupParser& parser,
    const markup::InlineSpanScanner::MetadataClassifier& classifyMetadata) {
  std::vector<LinkReplacement> replacements;
  const auto segments = markup::InlineSpanScanner::segmentsUsingFormatCache(
      content, classifyMetadata, parser, {}, false);
  for (const formatting::InlineSegment& segment : segments) {
    const auto* link = segment.getIf<formatting::NoteLinkSpan>();
    if (link == nullptr) continue;
    const kf::Range range = link->sourceRange;
    if (range.location < 0 || range.length < 0 ||
        range.end() > static_cast<int64_t>(content.size())) {
      continue;
    }
    const WrittenLink written = writtenLink(
        content.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
    const kf::Text trimmedTarget = kf::trimmed(link->target);
    kf::TextView newName;
    if (trimmedTarget.find(u'/') != kf::Text::npos) {
      // The path the link named before the rename, as the note link index resolves it.
      const kf::Text path = vault::NoteLinkIndex::pathOfTarget(
          written.target,
          [&](const kf::Text& candidate) { return wasKnownPath(candidate, names); });
      if (path != names.oldVaultPath) continue;
      newName = names.newVaultPath;
    } else if (const kf::Text candidate = kf::nfc(trimmedTarget); candidate == names.oldVaultPath) {
      newName = names.newVaultPath;
    } else if (names.rewriteBareTitles && candidate == names.oldTitle) {
      newName = names.newTitle;
    } else {
      continue;
    }
    replacements.push_back(LinkReplacement{.location = contentLocation + range.location,
                                           .length = range.length,
                                           .replacement = replacementLink(written, newName)});
  }
  return replacements;
}

// `rewriteLinks` through `parser`, which a pass over the vault shares between its notes.
std::optional<kf::Text> rewriteLinksWith(kf::TextView text, const RenameNames& names,
                                         const std::shared_ptr<markup::MarkupParser>& parser) {
  if (!holdsLinkOpener(text)) return std::nullopt;
  // Every link that changes names the old title at the end of its target. The target stands
  // between ASCII delimiters that never compose with what they touch, so its NFC form lies in
  // the NFC form of the whole text: a text without the old title there has nothing to rewrite,
  // and is neither lexed nor scanned.
  const kf::TextView oldTitle = names.oldTitle;
  if (oldTitle.empty() || (text.find(oldTitle) == kf::TextView::npos &&
                           (kf::isNfc(text) || kf::nfc(text).find(oldTitle) == kf::Text::npos))) {
    return std::nullopt;
  }
  const auto classifyMetadata = markup::InlineSpanScanner::metadataClassifier(parser, {}, false);
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  // Only lines that change get a copy; the others are joined from the original text.
  std::vector<std::optional<kf::Text>> rewritten(lines.size());
  bool changed = false;
  markup::BlockState state = markup::BlockState::none();
  for (size_t index = 0; index < lines.size(); ++index) {
    const kf::TextView line = lines[index];
    const LineLexResult lexed = markup::LineLexer::lex(line, state, *parser, {}, false);
    state = lexed.stateAtEnd;
    if (!isExamined(lexed.kind)) continue;
    const kf::Range content = lexed.contentRange;
    if (!content.isFound() || content.location < 0 || content.length <= 0 ||
        content.end() > static_cast<int64_t>(line.size())) {
      continue;
    }
    const kf::TextView contentText =
        line.substr(static_cast<size_t>(content.location), static_cast<size_t>(content.length));
    if (!holdsLinkOpener(contentText)) continue;
    std::vector<LinkReplacement> replacements =
        replacementsIn(contentText, content.location, names, *parser, classifyMetadata);
    if (replacements.empty()) continue;
    // Largest location first: applying one never moves the ranges still to come.
    std::sort(
        replacements.begin(), replacements.end(),
        [](const LinkReplacement& a, const LinkReplacement& b) { return a.location > b.location; });
    kf::Text edited(line);
    for (const LinkReplacement& replacement : replacements) {
      edited.replace(static_cast<size_t>(replacement.location),
                     static_cast<size_t>(replacement.length), replacement.replacement);
    }
    rewritten[index] = std::move(edited);
    changed = true;
  }
  if (!changed) return std::nullopt;
  kf::Text result;
  result.reserve(text.size() + 64);
  for (size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) result += u'\n';
    result += rewritten[index] ? kf::TextView(*rewritten[index]) : lines[index];
  }
  return result;
}

}  // namespace

std::optional<kf::Text> NoteLinkRenamePropagator::rewriteLinks(
    kf::TextView text, kf::TextView oldVaultPath, kf::TextView oldTitle, kf::TextView newVaultPath,
    kf::TextView newTitle, bool rewriteBareTitles, const markup::PrefixMapping& prefixMapping,
    std::function<bool(const kf::Text&)> isOtherNotePath) {
  if (!holdsLinkOpener(text)) return std::nullopt;
  return rewriteLinksWith(text,
                          RenameNames{.oldVaultPath = oldVaultPath,
                                      .oldTitle = oldTitle,
                                      .newVaultPath = newVaultPath,
                                      .newTitle = newTitle,
                                      .rewriteBareTitles = rewriteBareTitles,
                                      .isOtherNotePath = std::move(isOtherNotePath)},
                          markup::MarkupParser::create(prefixMapping));
}

std::vector<kf::Text> NoteLinkRenamePropagator::propagate(
    const kf::Text& oldVaultPath, const kf::Text& newVaultPath, vault::VaultManager& vaultManager,
    vault::VaultStore& vaultStore, vault::ParsedNoteCache* parsedNoteCache,
    const markup::PrefixMapping& prefixMapping, editor::OpenNoteRegistry* openNotes) {
  kf::assertMain();
  editor::OpenNoteRegistry& registry =
      openNotes != nullptr ? *openNotes : editor::OpenNoteRegistry::shared();
  const kf::Text oldTitle = kf::nfc(editor::Note::splitRelativePath(oldVaultPath).name);
  const kf::Text newTitle = kf::nfc(editor::Note::splitRelativePath(newVaultPath).name);

  // The store already lists the renamed note under its new path, so it counts itself here.
  const auto& notes = vaultStore.notes().get();
  const auto newTitleCount = std::count_if(notes.begin(), notes.end(), [&](const auto& note) {
    return kf::nfc(note.title) == newTitle;
  });
  const bool rewriteBareTitles =
      newTitleCount == 1 && oldTitle != newTitle && !vaultStore.refMatchingTitle(oldTitle);
  const kf::Text oldPathNfc = kf::nfc(oldVaultPath);
  const kf::Text newPathNfc = kf::nfc(newVaultPath);
  // The vault's paths, made at the first link written with outer spaces around a path.
  std::optional<std::unordered_set<kf::Text>> storePaths;
  const auto isOtherNotePath = [&](const kf::Text& path) {
    if (!storePaths) {
      storePaths.emplace();
      for (const auto& note : notes) storePaths->insert(kf::nfc(note.vaultPath));
    }
    return storePaths->contains(path);
  };
  const RenameNames names{.oldVaultPath = oldPathNfc,
                          .oldTitle = oldTitle,
                          .newVaultPath = newPathNfc,
                          .newTitle = newTitle,
                          .rewriteBareTitles = rewriteBareTitles,
                          .isOtherNotePath = isOtherNotePath};
  // One parser for the pass: its line cache is only a memo, so every note reads as with a
  // parser of its own.
  const std::shared_ptr<markup::MarkupParser> parser = markup::MarkupParser::create(prefixMapping);
  const auto rewrite = [&](kf::TextView text) { return rewriteLinksWith(text, names, parser); };

  std::vector<kf::Text> changed;
  const auto files = vaultManager.listNoteFiles();
  if (!files) {
    renameLog().error("Link rewrite skipped: the vault could not be listed (error {})",
                      files.error().code);
    return changed;
  }
  for (const vault::NoteFile& file : *files) {
    const kf::Text path = editor::Note::joinRelativePath(file.relativePath, file.title);
    // The renamed note itself keeps its links, also those to its old name.
    if (kf::nfc(path) == newPathNfc) continue;
    const auto viewModels = registry.viewModels(path);
    if (viewModels.empty()) {
      // The file as listed: a name the title sanitises differently ("a:b") is still this note's.
      const std::filesystem::path& url = file.url;
      const auto bytes = kf::CoordinatedFileIO::readData(url);
      if (!bytes) {
        renameLog().error("Link rewrite skipped '{}': unreadable (error {})", kf::toUtf8(path),
                          bytes.error().code);
        continue;
      }
      // Most notes hold no link: they are neither decoded nor parsed.
      if (bytes->find("[[") == std::string::npos) continue;
      if (!kf::isValidUtf8(*bytes)) {
        renameLog().error("Link rewrite skipped '{}': not UTF-8", kf::toUtf8(path));
        continue;
      }
      const auto text = rewrite(kf::toUtf16(*bytes));
      if (!text) continue;
      const std::string encoded = kf::toUtf8(*text);
      if (const auto written = kf::CoordinatedFileIO::write(encoded, url); !written) {
        renameLog().error("Link rewrite skipped '{}': unwritable (error {})", kf::toUtf8(path),
                          written.error().code);
        continue;
      }
      vaultManager.echoTracker()->recordWrite(url, std::string_view(encoded));
      if (parsedNoteCache != nullptr) parsedNoteCache->remove(kf::nfc(path));
      changed.push_back(path);
      continue;
    }
    // Open notes change in their editors; saving them is the editors' business.
    bool rewroteAny = false;
    for (const auto& viewModel : viewModels) {
      const auto text = rewrite(viewModel->text.get());
      if (!text) continue;
      rewroteAny = true;
      viewModel->replaceWholeText(*text);
    }
    if (rewroteAny) changed.push_back(path);
  }
  return changed;
}

}  // namespace kestrow::rename
