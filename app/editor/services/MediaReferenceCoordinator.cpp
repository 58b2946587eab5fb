#include "app/editor/services/MediaReferenceCoordinator.h"

#include <cassert>
#include <system_error>
#include <utility>
#include <variant>

#include "app/media/MediaFiles.h"
#include "app/media/MediaReferenceNormalizer.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "platform/base/MainThread.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

namespace N = media::MediaReferenceNormalizer;

namespace {

std::string referenceOf(const document::ItemNode& item) {
  return kf::toUtf8(item.content().rawText);
}

// Whether the item's reference is empty, a web address or a bare name, read off its text as it
// stands: such a reference never needs rewriting (the normalizer leaves it as written without
// asking the file system), and a long note's media lines are mostly such, so their references
// are not converted on every update.
bool isLeftAsWritten(const document::ItemNode& item) {
  const kf::TextView reference = kf::trimmedWhitespaceAndNewlinesView(item.contentRawText());
  if (reference.empty()) return true;
  if (reference.starts_with(u"file://")) return false;
  return (reference.front() != u'/' && reference.front() != u'~') ||
         reference.find(u"://") != kf::TextView::npos;
}

// The line as the note stores it: inside a block without the prefix the delimiters carry.
kf::Text storedLine(const document::ItemNode& item, const markup::PrefixMapping& mapping) {
  return item.isInBlock() ? item.emitBlockInnerLine() : item.lineText(mapping);
}

// Whether `item` is a media line whose reference may need rewriting.
bool mayNeedRewriting(const document::ItemNode& item,
                      [[maybe_unused]] const std::vector<std::filesystem::path>& folders) {
  if (item.type() != markup::ItemType::media) return false;
  if (mayRewriteReference(item)) return true;
#ifndef NDEBUG
  const N::Classification kind = N::classify(referenceOf(item), folders);
  assert(!std::holds_alternative<N::Relativizable>(kind) &&
         !std::holds_alternative<N::Importable>(kind) &&
         "a reference left as written is never rewritten");
#endif
  return false;
}

}  // namespace

bool mayRewriteReference(const document::ItemNode& item) {
  return item.type() == markup::ItemType::media && !isLeftAsWritten(item);
}

std::shared_ptr<MediaReferenceCoordinator> MediaReferenceCoordinator::create(
    std::shared_ptr<MediaStorageGateway> gateway, VaultURLProvider vaultURLProvider,
    PrefixMappingProvider prefixMappingProvider, RewriteLine rewriteLine,
    MirrorLineProvider mirrorLine) {
  return std::shared_ptr<MediaReferenceCoordinator>(new MediaReferenceCoordinator(
      std::move(gateway), std::move(vaultURLProvider), std::move(prefixMappingProvider),
      std::move(rewriteLine), std::move(mirrorLine)));
}

MediaReferenceCoordinator::MediaReferenceCoordinator(std::shared_ptr<MediaStorageGateway> gateway,
                                                     VaultURLProvider vaultURLProvider,
                                                     PrefixMappingProvider prefixMappingProvider,
                                                     RewriteLine rewriteLine,
                                                     MirrorLineProvider mirrorLine)
    : gateway_(std::move(gateway)),
      vaultURLProvider_(std::move(vaultURLProvider)),
      prefixMappingProvider_(std::move(prefixMappingProvider)),
      rewriteLine_(std::move(rewriteLine)),
      mirrorLine_(std::move(mirrorLine)) {}

// The waiting task would do nothing once the coordinator is gone; cancelling it also frees it.
MediaReferenceCoordinator::~MediaReferenceCoordinator() { pending_.cancel(); }

void MediaReferenceCoordinator::update(std::shared_ptr<document::DocumentNode> document,
                                       const std::vector<document::ItemNode*>* mediaItems) {
  kf::assertMain();
  latest_ = std::move(document);
  if (!latest_) {
    cancelPending();
    return;
  }
  std::vector<document::ItemNode*> flattened;
  if (mediaItems == nullptr) flattened = latest_->flattenedItems();
  const std::vector<document::ItemNode*>& items = mediaItems ? *mediaItems : flattened;
  // The folders are read only for items to classify: the editor hands over only the items that
  // may be rewritten, none in most notes.
  std::vector<std::filesystem::path> folders;
  if (!items.empty()) folders = media::mediaSearchDirectories(vaultURLProvider_());
  if (awaitsLoadedDocument_) {
    awaitsLoadedDocument_ = false;
    loadedSources_.clear();
    for (const document::ItemNode* item : items) {
      if (!mayNeedRewriting(*item, folders)) continue;
      const N::Classification kind = N::classify(referenceOf(*item), folders);
      if (const auto* importable = std::get_if<N::Importable>(&kind)) {
        loadedSources_.insert(importable->file.string());
      }
    }
  }
  if (!needsNormalization(items, folders)) {
    cancelPending();
    return;
  }
  pending_.cancel();
  pending_ = kf::spawnMain(weak_from_this(), [this]() -> kf::Task<> {
    co_await kf::sleepFor(settleDelay);
    if (kf::isCurrentTaskCancelled()) co_return;
    settle();
  });
}

void MediaReferenceCoordinator::documentReplaced() {
  kf::assertMain();
  awaitsLoadedDocument_ = true;
}

bool MediaReferenceCoordinator::needsNormalization(
    const std::vector<document::ItemNode*>& items,
    const std::vector<std::filesystem::path>& folders) const {
  for (const document::ItemNode* item : items) {
    if (!mayNeedRewriting(*item, folders)) continue;
    const N::Classification kind = N::classify(referenceOf(*item), folders);
    if (std::holds_alternative<N::Relativizable>(kind)) return true;
    if (const auto* importable = std::get_if<N::Importable>(&kind)) {
      if (!loadedSources_.contains(importable->file.string())) return true;
    }
  }
  return false;
}

void MediaReferenceCoordinator::settle() {
  kf::assertMain();
  pending_ = {};
  if (!latest_) return;
  const std::vector<std::filesystem::path> folders =
      media::mediaSearchDirectories(vaultURLProvider_());
  const markup::PrefixMapping mapping = prefixMappingProvider_();
  // A copy: rewriting lines never touches the tree, but a gateway could run main-loop work.
  const std::shared_ptr<document::DocumentNode> document = latest_;
  for (const document::ItemNode* item : document->flattenedItems()) {
    if (item->type() == markup::ItemType::media) normalize(*item, folders, mapping);
  }
}

void MediaReferenceCoordinator::normalize(const document::ItemNode& item,
                                          const std::vector<std::filesystem::path>& folders,
                                          const markup::PrefixMapping& mapping) {
  const int64_t lineNumber = item.range().start.line + 1;
  const N::Classification kind = N::classify(referenceOf(item), folders);
  if (const auto* relative = std::get_if<N::Relativizable>(&kind)) {
    if (!pageStillHolds(lineNumber, item, mapping)) return;
    rewriteLine_(lineNumber,
                 rewrittenMediaLine(item, kf::toUtf16(relative->relativePath), mapping));
    return;
  }
  const auto* importable = std::get_if<N::Importable>(&kind);
  if (!importable) return;
  const std::string source = importable->file.string();
  if (loadedSources_.contains(source)) return;
  if (!pageStillHolds(lineNumber, item, mapping)) return;
  auto known = importedSources_.find(source);
  if (known == importedSources_.end()) {
    auto stored = gateway_->copyMedia(importable->file);
    if (!stored) return;  // tried again at the next settle
    known = importedSources_.emplace(source, std::move(*stored)).first;
  }
  rewriteLine_(lineNumber, rewrittenMediaLine(item, kf::toUtf16(known->second), mapping));
}

bool MediaReferenceCoordinator::pageStillHolds(int64_t lineNumber, const document::ItemNode& item,
                                               const markup::PrefixMapping& mapping) const {
  if (!mirrorLine_) return true;
  const std::optional<kf::Text> line = mirrorLine_(lineNumber);
  if (!line) return false;
  if (*line == storedLine(item, mapping)) return true;
  return item.sourceLine() && item.sourceLine()->text == *line;
}

bool MediaReferenceCoordinator::isSettlePending() const {
  return pending_ && !pending_.isFinished() && !pending_.isCancelled();
}

void MediaReferenceCoordinator::cancelPending() {
  pending_.cancel();
  pending_ = {};
}

kf::Text rewrittenMediaLine(const document::ItemNode& item, kf::TextView reference,
                            const markup::PrefixMapping& mapping) {
  // The line as the user wrote it when known: the serializer's line would drop an indentation
  // that media items keep only in their text.
  kf::Text line = item.sourceLine() ? item.sourceLine()->text : storedLine(item, mapping);
  // Trailing blanks and a CR belong to the line, not to the reference, and stay.
  const auto bodyLength = [](kf::TextView text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\r')) {
      --end;
    }
    return end;
  };
  const kf::TextView raw = item.content().rawText;
  const kf::TextView rawCore = raw.substr(0, bodyLength(raw));
  const std::size_t bodyEnd = bodyLength(line);
  const kf::TextView body = kf::TextView(line).substr(0, bodyEnd);
  if (rawCore.empty() || !body.ends_with(rawCore)) return line;
  return kf::Text(body.substr(0, body.size() - rawCore.size())) + kf::Text(reference) +
         line.substr(bodyEnd);
}

int mediaReferenceState(std::string_view reference,
                        const std::vector<std::filesystem::path>& folders) {
  const N::Classification kind = N::classify(reference, folders);
  if (std::holds_alternative<N::Relativizable>(kind) ||
      std::holds_alternative<N::Importable>(kind)) {
    return 1;
  }
  if (std::holds_alternative<N::Unresolvable>(kind)) return 2;
  if (reference.starts_with("http://") || reference.starts_with("https://")) return 0;
  std::error_code error;
  return std::filesystem::exists(media::resolveMediaPathIn(reference, folders), error) ? 0 : 2;
}

}  // namespace kestrow::editor
