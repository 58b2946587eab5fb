#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// What an exporter hands to the inline renderers (HTML, Markdown, plain text): how to find the
// text's note links, embeds and metadata, and how to show each. Callbacks run on the caller's
// thread and cannot fail; whatever they return is used (escaped where the output needs it). An
// empty callback is never called: the renderers fall back as each field says.
struct InlineExportContext {
  // Brace text (between the braces) → an embed classification, or nothing. Empty: no embeds.
  using EmbedClassifier = std::function<std::optional<InlineEmbedClassification>(kf::TextView)>;
  // Brace text → a metadata classification, or nothing. Empty: no metadata.
  using MetadataClassifier =
      std::function<std::optional<InlineMetadataClassification>(kf::TextView)>;
  // The inline span scanner: the text's segments in text order, spans carrying their source
  // range in the text and never overlapping. The markup layer supplies it, since finding note
  // links and classifying braces is the markup grammar's job; empty, a text has no spans.
  using SegmentScanner = std::function<std::vector<InlineSegment>(
      kf::TextView text, const EmbedClassifier&, const MetadataClassifier&)>;

  EmbedClassifier classifyEmbed;
  MetadataClassifier classifyMetadata;
  // (target, fragment) → the link's href. Empty: `kestrowHref` of the target and fragment.
  std::function<kf::Text(kf::TextView target, const std::optional<kf::Text>& fragment)>
      noteLinkHref;
  // Media embed content → image URL or path. Empty: the content itself.
  std::function<kf::Text(kf::TextView content)> mediaSource;
  bool includeMedia = false;
  // Math embed content → its shown result. Empty: the content itself.
  std::function<kf::Text(kf::TextView content)> evaluateMath;
  // Timer embed content → its shown text. Empty: the content itself.
  std::function<kf::Text(kf::TextView content)> formatTimer;
  // Markdown keeps math embeds exactly as written.
  bool preserveMathSource = false;
  SegmentScanner scanSegments;

  // "kestrow://open?name=" and the percent-encoded name, then "&heading=" and the encoded heading
  // when one is given and not empty. A name or heading that cannot be encoded (a lone surrogate)
  // is used as is.
  [[nodiscard]] static kf::Text kestrowHref(kf::TextView name,
                                            std::optional<kf::TextView> heading = std::nullopt);

  // A Markdown link destination: `url` unchanged when it holds no "(", ")" or space, else with
  // "<" and ">" percent-encoded and the whole wrapped in angle brackets.
  [[nodiscard]] static kf::Text mdLinkDestination(kf::TextView url);

  // The source ranges of the text's note links, embeds and metadata, in text order; empty at once
  // for a text holding neither "[[" nor "{".
  [[nodiscard]] std::vector<kf::Range> inlineSpanRanges(kf::TextView text) const;

  // The segments the scanner gives for `text` (none without a scanner).
  [[nodiscard]] std::vector<InlineSegment> segments(kf::TextView text) const;

  // The callbacks with their fallbacks applied.
  [[nodiscard]] kf::Text hrefOf(const NoteLinkSpan& link) const;
  [[nodiscard]] kf::Text mediaSourceOf(kf::TextView content) const;
  [[nodiscard]] kf::Text mathResultOf(kf::TextView content) const;
  [[nodiscard]] kf::Text timerTextOf(kf::TextView content) const;
};

// True when `text` may hold a note link, embed or metadata span: it contains "[[" or "{". Text
// without either skips the span scanner entirely.
[[nodiscard]] bool mayHoldInlineSpans(kf::TextView text);

}  // namespace kestrow::formatting
