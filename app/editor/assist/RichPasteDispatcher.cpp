/*
 * Turns a clipboard paste into note markup and hands it to the editor bridge. handlePaste walks
 * the registered transformers through tryTransformer, then falls back to pasteFiles and
 * pasteImage, each step passing on the note path recorded at the start and the completion. The
 * completion is answered where a step takes the paste or the last one declines, and later failures
 * no longer change that answer. Clipboard reads hold the dispatcher weakly, while a running
 * transform holds it strongly. The table helpers build the text that the two table transformers
 * reply with.
 */
#include "app/editor/assist/RichPasteDispatcher.h"

#include <algorithm>
#include <cmath>

#include "core/markup/ItemType.h"
#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor::assist {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("RichPasteDispatcher");
  return logger;
}

int64_t byteCount(const kf::Data& data) { return static_cast<int64_t>(data.bytes.size()); }

// Invalid UTF-8 rejects the data as a whole, so the transformers decline it instead of working on
// partly decoded text.
std::optional<kf::Text> utf8Text(const kf::Data& data) {
  if (!kf::isValidUtf8(data.bytes)) return std::nullopt;
  return kf::toUtf16(data.bytes);
}

// Line feeds go between lines only: "a" and "b" give "a\nb" with no trailing break. No lines give
// an empty text, which runTransform takes as nothing to paste.
kf::Text joinedLines(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

// Two absent paths count as the same note, so a paste started while no note path was known still
// lands if that has not changed. One absent path never matches a present one.
bool sameNote(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) {
  if (!a || !b) return !a && !b;
  return kf::textEqual(*a, *b);
}

}  // namespace

// --- tables ------------------------------------------------------------------------------

namespace {

// A pasted cell as it is written into a row of `format`: a line break becomes a space (a row is
// one line), and in the pipe formats each "|" the row would split at is escaped.
kf::Text pastedCell(kf::TextView cell, markup::TableFormat format) {
  kf::Text text(cell);
  // Each break character is replaced on its own, so a cell "a\r\nb" ends up with two spaces
  // between the letters.
  std::ranges::replace(text, u'\n', u' ');
  std::ranges::replace(text, u'\r', u' ');
  if (!markup::isPipeFormat(format)) return text;
  // Uses the row splitter itself to find the pipes, so escaping and later splitting agree on them:
  // "a|b" splits into "a" and "b" and is rejoined as "a\|b". The splitter has to return at least
  // one piece, because front() is read unconditionally.
  const std::vector<kf::Text> pieces = markup::splitPipeCells(text);
  kf::Text escaped = pieces.front();
  for (size_t i = 1; i < pieces.size(); ++i) escaped += u"\\|" + pieces[i];
  return escaped;
}

markup::TableRow pastedRow(const markup::TableRow& row, markup::TableFormat format) {
  markup::TableRow cells;
  cells.reserve(row.size());
  for (const kf::Text& cell : row) cells.push_back(pastedCell(cell, format));
  return cells;
}

}  // namespace

std::vector<kf::Text> tableBlockLines(const markup::TableRows& rows, markup::TableFormat format) {
  std::vector<kf::Text> lines;
  // No rows means no lines at all, not an empty block, so a paste whose parse found no table sends
  // nothing to the page.
  if (rows.empty()) return lines;
  if (format == markup::TableFormat::kestrow) {
    for (const auto& row : rows) {
      lines.push_back(u"& " + markup::serializeRow(pastedRow(row, format), format));
    }
    return lines;
  }
  lines.push_back(u"&&" + kf::Text(markup::rawValue(format)));
  for (const auto& row : rows)
    lines.push_back(markup::serializeRow(pastedRow(row, format), format));
  lines.push_back(u"&&");
  return lines;
}

bool isTabSeparatedTable(kf::TextView text) {
  // Lines end at a line feed; a carriage return and line feed pair is one character of text,
  // not a line end, as the clipboard's plain text is read elsewhere.
  std::vector<int64_t> tabCounts;
  int64_t tabs = 0;
  bool lineHasText = false;
  // Runs one step past the last character so that a final line without a line feed is counted too.
  // atEnd is tested first, which keeps text[i] from being read at that extra step.
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool atEnd = i == text.size();
    if (atEnd || (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))) {
      // Empty lines leave no count, so a trailing line feed or a blank line between rows does not
      // break the equal-count test.
      if (lineHasText) tabCounts.push_back(tabs);
      tabs = 0;
      lineHasText = false;
      continue;
    }
    lineHasText = true;
    if (text[i] == u'\t') ++tabs;
  }
  // The size test comes first because front() needs a non-empty vector. "a\tb\nc\td" gives the
  // counts 1 and 1 and passes; "a\tb\nc" gives 1 and 0 and fails below. With "\r\n" between the
  // two rows the text is one line with two tabs, so it fails here.
  if (tabCounts.size() < 2 || tabCounts.front() < 1) return false;
  return std::all_of(tabCounts.begin(), tabCounts.end(),
                     [&](int64_t count) { return count == tabCounts.front(); });
}

HTMLTablePasteTransformer::HTMLTablePasteTransformer(TableFormatProvider defaultTableFormat)
    : defaultTableFormat_(std::move(defaultTableFormat)) {}

bool HTMLTablePasteTransformer::canTransform(const kf::Data& data) const {
  const auto text = utf8Text(data);
  // The tag is matched without its closing bracket, so a table tag with attributes is found as
  // well. This is only a text search; parseTable may still yield no rows, and the paste is then
  // taken over but sends nothing.
  return text && kf::findCi(*text, u"<table").isFound();
}

void HTMLTablePasteTransformer::transform(const kf::Data& data, MediaStorageGateway&,
                                          std::function<void(RichPasteResult)> reply) {
  const auto text = utf8Text(data);
  if (!text) {
    // Undecodable data is answered with empty markup rather than an error. A reply is due on every
    // path, since the caller's completion lives in it.
    reply(kf::Text());
    return;
  }
  const auto rows = markup::parseTable(*text, markup::TableFormat::html);
  // The format provider is asked at paste time, so a changed setting applies to the next paste. It
  // must not be an empty function, as it is called without a test.
  reply(joinedLines(tableBlockLines(rows, defaultTableFormat_())));
}

bool PlainTextTablePasteTransformer::canTransform(const kf::Data& data) const {
  const auto text = utf8Text(data);
  return text && isTabSeparatedTable(*text);
}

void PlainTextTablePasteTransformer::transform(const kf::Data& data, MediaStorageGateway&,
                                               std::function<void(RichPasteResult)> reply) {
  const auto text = utf8Text(data);
  if (!text) {
    reply(kf::Text());
    return;
  }
  const auto rows = markup::parseTable(*text, markup::TableFormat::tsv);
  reply(joinedLines(tableBlockLines(rows, markup::TableFormat::tsv)));
}

// --- dispatcher --------------------------------------------------------------------------

std::shared_ptr<RichPasteDispatcher> RichPasteDispatcher::create(Dependencies dependencies) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because the paste steps call weak_from_this and shared_from_this.
  return std::shared_ptr<RichPasteDispatcher>(new RichPasteDispatcher(std::move(dependencies)));
}

RichPasteDispatcher::RichPasteDispatcher(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
  // From here on the clock is never null, which runTransform relies on when it takes its times.
  if (deps_.clock == nullptr) deps_.clock = &kf::systemClock();
}

void RichPasteDispatcher::registerTransformer(std::shared_ptr<RichPasteTransformer> transformer) {
  // Null transformers are left out, so tryTransformer can call each one without a test. The
  // position in the list is the priority, since the first one to accept wins.
  if (transformer) transformers_.push_back(std::move(transformer));
}

bool RichPasteDispatcher::sendIfStillOpen(const kf::Text& text,
                                          const std::optional<kf::Text>& notePath,
                                          std::string_view what) {
  // The note is looked up again at the moment of sending and compared with the path recorded when
  // the paste began.
  const std::optional<kf::Text> shown = deps_.openNotePath ? deps_.openNotePath() : std::nullopt;
  if (!sameNote(shown, notePath)) {
    log().info("rich-paste {} dropped: the editor shows another note", kf::pub(std::string(what)));
    return false;
  }
  deps_.bridge->pasteText(text);
  return true;
}

void RichPasteDispatcher::handlePaste(std::shared_ptr<Clipboard> clipboard, Completion completion) {
  kf::assertMain();
  // A missing isEditable callback counts as not editable, and the paste goes back to the caller.
  if (!deps_.isEditable || !deps_.isEditable()) {
    completion(false);
    return;
  }
  // Recorded before the first clipboard read, because the user may switch notes while the reads
  // are pending.
  std::optional<kf::Text> notePath = deps_.openNotePath ? deps_.openNotePath() : std::nullopt;
  tryTransformer(std::move(clipboard), 0, std::move(notePath), std::move(completion));
}

void RichPasteDispatcher::tryTransformer(std::shared_ptr<Clipboard> clipboard, size_t index,
                                         std::optional<kf::Text> notePath, Completion completion) {
  // Every transformer has passed, or none is registered, so the clipboard is tried for files next.
  // The completion is still unanswered here.
  if (index >= transformers_.size()) {
    pasteFiles(clipboard, std::move(notePath), std::move(completion));
    return;
  }
  const std::shared_ptr<RichPasteTransformer> transformer = transformers_[index];
  // The reference is taken before the capture below moves the shared pointer away. The callback
  // then owns the clipboard and keeps it alive for the next step.
  Clipboard& reader = *clipboard;
  reader.readData(transformer->pasteboardType(),
                  [weak = weak_from_this(), clipboard = std::move(clipboard), transformer, index,
                   notePath = std::move(notePath),
                   completion = std::move(completion)](std::optional<kf::Data> data) mutable {
                    // If the dispatcher was released during the read, the paste is declined so
                    // that the caller can still run its own.
                    const auto self = weak.lock();
                    if (!self) {
                      completion(false);
                      return;
                    }
                    // The clipboard gave no data for this format, so the next transformer is tried
                    // with the same note path and completion.
                    if (!data) {
                      self->tryTransformer(std::move(clipboard), index + 1, std::move(notePath),
                                           std::move(completion));
                      return;
                    }
                    if (!transformer->canTransform(*data)) {
                      log().info("rich-paste declined uti={} in={}",
                                 kf::pub(transformer->pasteboardType()), byteCount(*data));
                      self->tryTransformer(std::move(clipboard), index + 1, std::move(notePath),
                                           std::move(completion));
                      return;
                    }
                    // The first transformer that accepts wins; the paste is ours from here on.
                    completion(true);
                    // The completion is handed on without being called again; holding it is what
                    // tells the caller that the paste is still in flight.
                    self->runTransform(transformer, std::move(*data), std::move(notePath),
                                       std::move(completion));
                  });
}

void RichPasteDispatcher::runTransform(const std::shared_ptr<RichPasteTransformer>& transformer,
                                       kf::Data data, std::optional<kf::Text> notePath,
                                       Completion completion) {
  // Type, size and start time are taken now because the reply may come later. The data itself
  // lives only until this function returns, so a transformer that replies later has to keep its
  // own copy.
  const std::string type = transformer->pasteboardType();
  const int64_t inputBytes = byteCount(data);
  const kf::Date start = deps_.clock->now();
  // The gateway and bridge are kept by the reply, so a released dispatcher still delivers a
  // result that is already on its way; so is the completion, which keeps the paste in flight for
  // its caller until the markup is sent or dropped.
  transformer->transform(
      data, *deps_.mediaGateway,
      [self = shared_from_this(), type, inputBytes, start, notePath = std::move(notePath),
       completion = std::move(completion)](RichPasteResult result) {
        // Whole milliseconds, rounded toward zero: 0.0129 seconds is logged as 12.
        const auto durationMs =
            static_cast<int64_t>(std::trunc(self->deps_.clock->now().secondsSince(start) * 1000));
        // The caller was already told that the paste is handled, so a failure leaves the note
        // unchanged and is only logged.
        if (const auto* failure = std::get_if<RichPasteDecodeError>(&result)) {
          log().error("rich-paste uti={} failed in={} durationMs={} err={}", kf::pub(type),
                      inputBytes, durationMs, kf::pub(failure->description()));
          return;
        }
        const kf::Text& markup = std::get<kf::Text>(result);
        if (markup.empty()) {
          log().info("rich-paste {} decoded to empty markup (in={} bytes, durationMs={})",
                     kf::pub(type), inputBytes, durationMs);
          return;
        }
        if (!self->sendIfStillOpen(markup, notePath, type)) return;
        log().info("rich-paste uti={} in={} out={} durationMs={}", kf::pub(type), inputBytes,
                   static_cast<int64_t>(kf::toUtf8(markup).size()), durationMs);
      });
}

void RichPasteDispatcher::pasteFiles(const std::shared_ptr<Clipboard>& clipboard,
                                     std::optional<kf::Text> notePath, Completion completion) {
  clipboard->readFiles([weak = weak_from_this(), clipboard, notePath = std::move(notePath),
                        completion =
                            std::move(completion)](std::vector<std::filesystem::path> files) {
    const auto self = weak.lock();
    if (!self) {
      completion(false);
      return;
    }
    std::vector<std::filesystem::path> media;
    for (auto& file : files) {
      // Unsupported files are skipped without a message as long as at least one supported file
      // remains.
      if (self->deps_.mediaGateway->isSupportedMediaFile(file)) media.push_back(std::move(file));
    }
    // No usable file means the paste is still undecided, so the image step gets the unanswered
    // completion.
    if (media.empty()) {
      self->pasteImage(clipboard, std::move(notePath), std::move(completion));
      return;
    }
    // Answered before the note check, so that a dropped paste does not fall through to the page's
    // own paste in the other note.
    completion(true);
    if (!sameNote(self->deps_.openNotePath ? self->deps_.openNotePath() : std::nullopt, notePath)) {
      // Nothing is copied into the vault for a note that is no longer open.
      log().info("paste-a-file dropped: the editor shows another note");
      return;
    }
    std::vector<std::string> names;
    for (const auto& file : media) {
      // Each file is stored on its own: if one of three fails, the other two are still pasted.
      auto stored = self->deps_.mediaGateway->copyMedia(file);
      if (stored) {
        names.push_back(std::move(*stored));
      } else {
        log().error("paste-a-file copyMedia failed for {}: {}", kf::pub(file.filename().string()),
                    kf::pub(stored.error().description));
      }
    }
    if (names.empty()) return;
    log().info("paste-a-file uti=public.file-url imported={}", static_cast<int64_t>(names.size()));
    // All names go out in a single pasteText call. The note is not checked again because nothing
    // since the check above waits for a callback.
    self->deps_.bridge->pasteText(self->mediaLines(names));
  });
}

// Builds one line per stored name, the media prefix, a space and the name, using the default
// mapping when no provider is set.
kf::Text RichPasteDispatcher::mediaLines(const std::vector<std::string>& names) const {
  const markup::PrefixMapping mapping =
      deps_.prefixMapping ? deps_.prefixMapping() : markup::PrefixMapping::defaultMapping();
  const kf::Text prefix = mapping.prefixForType(markup::ItemType::media);
  std::vector<kf::Text> lines;
  for (const auto& name : names) lines.push_back(prefix + u" " + kf::toUtf16(name));
  return joinedLines(lines);
}

void RichPasteDispatcher::pasteImage(const std::shared_ptr<Clipboard>& clipboard,
                                     std::optional<kf::Text> notePath, Completion completion) {
  clipboard->readImage([weak = weak_from_this(), notePath = std::move(notePath),
                        completion = std::move(completion)](ClipboardImageRead read) {
    const auto self = weak.lock();
    // Last step of the chain: with neither an image nor an oversized one, the paste is declined
    // and goes back to the caller. An oversized image passes this test so that it can be refused
    // below.
    if (!self || (!read.image && !read.tooLarge)) {
      completion(false);
      return;
    }
    // Ours from here on: a refused image must not reach the page's own paste either.
    completion(true);
    if (read.tooLarge) {
      log().error("paste-an-image refused: the clipboard image is larger than the read limit");
      if (self->deps_.reportRefusal) {
        self->deps_.reportRefusal(
            kf::tr("The image on the clipboard is larger than 64 MB, so it was not pasted.",
                   "Message when a pasted image is too large"));
      }
      return;
    }
    // Checked before saving, so that no media file is stored for a paste that will be dropped.
    if (!sameNote(self->deps_.openNotePath ? self->deps_.openNotePath() : std::nullopt, notePath)) {
      log().info("paste-an-image dropped: the editor shows another note");
      return;
    }
    // "png" stays in place when the image's MIME type is not in the table.
    const char* extension = "png";
    for (const auto& [type, ext] : clipboardImageTypes) {
      if (read.image->mimeType == type) extension = ext;
    }
    auto stored = self->deps_.mediaGateway->saveImageData(read.image->data.bytes, extension);
    if (!stored) {
      log().error("paste-an-image saveImageData failed: {}", kf::pub(stored.error().description));
      return;
    }
    log().info("paste-an-image uti={} in={}", kf::pub(read.image->mimeType),
               byteCount(read.image->data));
    self->deps_.bridge->pasteText(self->mediaLines({*stored}));
  });
}

void RichPasteDispatcher::pastePlainText(std::shared_ptr<Clipboard> clipboard,
                                         Completion completion) {
  kf::assertMain();
  // The same gate as in handlePaste, but no transformer, file or image step follows: the text is
  // either sent as it is or declined.
  if (!deps_.isEditable || !deps_.isEditable()) {
    completion(false);
    return;
  }
  Clipboard& reader = *clipboard;
  reader.readText([weak = weak_from_this(), clipboard = std::move(clipboard),
                   notePath = deps_.openNotePath ? deps_.openNotePath() : std::nullopt,
                   completion = std::move(completion)](std::optional<std::string> text) {
    const auto self = weak.lock();
    // Missing, empty or invalid UTF-8 text is declined before anything is claimed, which also
    // makes the conversion below valid.
    if (!self || !text || text->empty() || !kf::isValidUtf8(*text)) {
      completion(false);
      return;
    }
    completion(true);
    if (!self->sendIfStillOpen(kf::toUtf16(*text), notePath, "plain")) return;
    log().info("rich-paste plain in={}", static_cast<int64_t>(text->size()));
  });
}

}  // namespace kestrow::editor::assist
