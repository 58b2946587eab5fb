#include "core/formatting/InlineFormatter.h"

#include <algorithm>
#include <utility>

#include "platform/base/Whitespace.h"

namespace kestrow::formatting::InlineFormatter {

namespace {

// The input as Unicode scalars with the UTF-16 offset of each: scalar i starts at unit offset[i]
// and offset[count] is the text's length. A lone surrogate counts as one scalar of one unit, so
// every code unit of the input survives into the display text unchanged.
struct ScalarText {
  kf::TextView units;
  std::vector<char32_t> scalars;
  std::vector<int64_t> offsets;

  explicit ScalarText(kf::TextView text) : units(text) {
    scalars.reserve(text.size());
    offsets.reserve(text.size() + 1);
    size_t i = 0;
    while (i < text.size()) {
      offsets.push_back(static_cast<int64_t>(i));
      const char16_t unit = text[i];
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        scalars.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
        i += 2;
      } else {
        scalars.push_back(unit);
        i += 1;
      }
    }
    offsets.push_back(static_cast<int64_t>(text.size()));
  }

  [[nodiscard]] int64_t count() const { return static_cast<int64_t>(scalars.size()); }
  [[nodiscard]] char32_t at(int64_t i) const { return scalars[static_cast<size_t>(i)]; }
  [[nodiscard]] int64_t offset(int64_t i) const { return offsets[static_cast<size_t>(i)]; }
  // The input units of scalars [from, to).
  [[nodiscard]] kf::TextView slice(int64_t from, int64_t to) const {
    return units.substr(static_cast<size_t>(offset(from)),
                        static_cast<size_t>(offset(to) - offset(from)));
  }
};

enum class TokenKind { text, delimiter, backtick, escape };

// Positions are scalar indices. A text token covers [start, end); a delimiter covers `stars`
// scalars from start; a backtick one; an escape two (the backslash and `escaped`).
struct Token {
  TokenKind kind = TokenKind::text;
  int64_t start = 0;
  int64_t end = 0;
  int stars = 0;
  char32_t escaped = 0;

  [[nodiscard]] int64_t width() const {
    switch (kind) {
      case TokenKind::delimiter:
        return stars;
      case TokenKind::backtick:
        return 1;
      case TokenKind::escape:
        return 2;
      case TokenKind::text:
        break;
    }
    return end - start;
  }
};

constexpr bool isEscapable(char32_t scalar) {
  return scalar == U'*' || scalar == U'[' || scalar == U'\\' || scalar == U'^' || scalar == U'`' ||
         scalar == U'{';
}

std::vector<Token> tokenize(const ScalarText& text) {
  std::vector<Token> tokens;
  const int64_t n = text.count();
  int64_t pendingStart = -1;  // first scalar of the ordinary run not yet flushed
  const auto flush = [&](int64_t upTo) {
    if (pendingStart >= 0 && pendingStart < upTo) {
      tokens.push_back({.kind = TokenKind::text, .start = pendingStart, .end = upTo});
    }
    pendingStart = -1;
  };
  const auto ordinary = [&](int64_t i) {
    if (pendingStart < 0) pendingStart = i;
  };
  int64_t i = 0;
  while (i < n) {
    const char32_t scalar = text.at(i);
    if (scalar == U'*') {
      int64_t run = 1;
      while (i + run < n && text.at(i + run) == U'*') ++run;
      if (run <= 3) {
        flush(i);
        tokens.push_back({.kind = TokenKind::delimiter, .start = i, .stars = int(run)});
      } else {
        ordinary(i);  // four or more stars are plain text
      }
      i += run;
    } else if (scalar == U'\\' && i + 1 < n && isEscapable(text.at(i + 1))) {
      flush(i);
      tokens.push_back({.kind = TokenKind::escape, .start = i, .escaped = text.at(i + 1)});
      i += 2;
    } else if (scalar == U'`') {
      flush(i);
      tokens.push_back({.kind = TokenKind::backtick, .start = i});
      i += 1;
    } else {
      ordinary(i);  // a backslash that escapes nothing stays, and the next scalar is read as usual
      i += 1;
    }
  }
  flush(n);
  return tokens;
}

// What a backtick or delimiter token became: paired with `partner` (a token index), as the
// opener or the closer, or nothing.
struct Pairing {
  int64_t partner = -1;
  bool opens = false;
};

class Parser {
 public:
  explicit Parser(kf::TextView input)
      : text_(input),
        tokens_(tokenize(text_)),
        pairing_(tokens_.size()),
        insideCode_(tokens_.size(), false) {}

  InlineFormatResult run() {
    pairCodeSpans();
    pairEmphasis();
    emit();
    auto map = buildSourceMap(text_.offset(text_.count()), static_cast<int64_t>(display_.size()),
                              removed_, opaque_);
    std::sort(codeRanges_.begin(), codeRanges_.end(),
              [](kf::Range a, kf::Range b) { return a.location < b.location; });
    return InlineFormatResult(std::move(display_), std::move(formats_), std::move(codeRanges_),
                              std::move(map), std::move(spans_));
  }

 private:
  [[nodiscard]] const Token& token(int64_t index) const {
    return tokens_[static_cast<size_t>(index)];
  }
  [[nodiscard]] Pairing& pairing(int64_t index) { return pairing_[static_cast<size_t>(index)]; }

  // A scalar right before the token that is not White_Space (the same set as whitespace and
  // newlines: no-break spaces and line breaks count as whitespace).
  [[nodiscard]] bool before(const Token& t) const {
    return t.start > 0 && !kf::isWhitespaceOrNewline(text_.at(t.start - 1));
  }
  // A non-whitespace scalar right after the token.
  [[nodiscard]] bool after(const Token& t) const {
    const int64_t next = t.start + t.width();
    return next < text_.count() && !kf::isWhitespaceOrNewline(text_.at(next));
  }

  void pair(int64_t opener, int64_t closer) {
    pairing(opener) = {.partner = closer, .opens = true};
    pairing(closer) = {.partner = opener, .opens = false};
  }

  // Only the innermost open backtick is ever tried, so code spans nest and never cross.
  void pairCodeSpans() {
    std::vector<int64_t> open;
    for (int64_t k = 0; k < std::ssize(tokens_); ++k) {
      const Token& t = token(k);
      if (t.kind != TokenKind::backtick) continue;
      if (before(t) && !open.empty() && k - open.back() > 1) {
        const int64_t opener = open.back();
        open.pop_back();
        pair(opener, k);
        for (int64_t inner = opener + 1; inner < k; ++inner) {
          insideCode_[static_cast<size_t>(inner)] = true;
        }
        const int64_t o = text_.offset(token(opener).start);
        codeRanges_.push_back({.location = o, .length = text_.offset(t.start) + 1 - o});
      } else if (after(t)) {
        open.push_back(k);
      }
    }
  }

  // Runs pair only with runs of the same length, found from the top of the open stack down;
  // entries of other lengths above the match stay open, which is how two formats can cross.
  void pairEmphasis() {
    struct OpenDelim {
      int64_t tokenIndex;
      int starCount;
    };
    std::vector<OpenDelim> open;
    for (int64_t k = 0; k < std::ssize(tokens_); ++k) {
      const Token& t = token(k);
      if (t.kind != TokenKind::delimiter || insideCode_[static_cast<size_t>(k)]) continue;
      if (before(t)) {
        const auto same = std::find_if(open.rbegin(), open.rend(),
                                       [&](const OpenDelim& d) { return d.starCount == t.stars; });
        if (same != open.rend() && k - same->tokenIndex > 1) {
          pair(same->tokenIndex, k);
          open.erase(std::next(same).base());
          continue;
        }
      }
      if (after(t)) open.push_back({.tokenIndex = k, .starCount = t.stars});
    }
  }

  void append(kf::TextView units) { display_.append(units); }
  void appendStars(int count) { display_.append(static_cast<size_t>(count), u'*'); }
  [[nodiscard]] int64_t cursor() const { return static_cast<int64_t>(display_.size()); }

  void emit() {
    // The display offset where each opener's content begins.
    std::vector<int64_t> openStart(tokens_.size(), 0);
    for (int64_t k = 0; k < std::ssize(tokens_); ++k) {
      const Token& t = token(k);
      const Pairing& p = pairing(k);
      switch (t.kind) {
        case TokenKind::text:
          append(text_.slice(t.start, t.end));
          break;
        case TokenKind::escape:
          if (insideCode_[static_cast<size_t>(k)]) {
            append(text_.slice(t.start, t.start + 2));
          } else {
            append(text_.slice(t.start + 1, t.start + 2));
            const int64_t o = text_.offset(t.start);
            opaque_.push_back({.location = o, .length = text_.offset(t.start + 2) - o});
          }
          break;
        case TokenKind::backtick:
        case TokenKind::delimiter:
          if (p.partner < 0) {  // unpaired, or a star run inside code: shown as typed
            if (t.kind == TokenKind::backtick)
              append(u"`");
            else
              appendStars(t.stars);
          } else if (p.opens) {
            openStart[static_cast<size_t>(k)] = cursor();
          } else {
            close(p.partner, k, openStart[static_cast<size_t>(p.partner)]);
          }
          break;
      }
    }
  }

  static InlineStyle styleOf(const Token& closer) {
    if (closer.kind == TokenKind::backtick) return InlineStyle::code;
    if (closer.stars == 1) return InlineStyle::italic;
    return closer.stars == 2 ? InlineStyle::bold : InlineStyle::boldItalic;
  }

  void close(int64_t openerIndex, int64_t closerIndex, int64_t displayStart) {
    const Token& closer = token(closerIndex);
    const int64_t r = closer.kind == TokenKind::backtick ? 1 : closer.stars;
    const int64_t o = text_.offset(token(openerIndex).start);
    const int64_t c = text_.offset(closer.start);
    const kf::Range displayRange{.location = displayStart, .length = cursor() - displayStart};
    const InlineStyle style = styleOf(closer);
    formats_.push_back({.range = displayRange, .style = style});
    spans_.push_back({
        .sourceRange = {.location = o, .length = c + r - o},
        .sourceContentRange = {.location = o + r, .length = c - o - r},
        .openingMarkerRange = {.location = o, .length = r},
        .closingMarkerRange = {.location = c, .length = r},
        .displayRange = displayRange,
        .style = style,
        .marker = kf::Text(static_cast<size_t>(r), style == InlineStyle::code ? u'`' : u'*'),
    });
    removed_.push_back(spans_.back().openingMarkerRange);
    removed_.push_back(spans_.back().closingMarkerRange);
  }

  ScalarText text_;
  std::vector<Token> tokens_;
  std::vector<Pairing> pairing_;
  std::vector<bool> insideCode_;
  kf::Text display_;
  std::vector<InlineFormat> formats_;
  std::vector<InlineFormatSourceSpan> spans_;
  std::vector<kf::Range> codeRanges_;
  std::vector<kf::Range> removed_;
  std::vector<kf::Range> opaque_;
};

const ParseCacheBox& emptyParse() {
  static const ParseCacheBox empty = std::make_shared<const InlineFormatResult>(parseUncached(u""));
  return empty;
}

}  // namespace

bool isOwnDisplayText(kf::TextView text) {
  return text.find_first_of(u"*`\\") == kf::TextView::npos;
}

InlineFormatResult parseUncached(kf::TextView text) {
  if (text.empty()) return InlineFormatResult(kf::Text(), {}, {}, SourceDisplayRangeMap{}, {});
  // Most item texts hold no marker at all: they are their own display text.
  if (isOwnDisplayText(text)) {
    return InlineFormatResult(kf::Text(text), {}, {}, std::nullopt, {});
  }
  return Parser(text).run();
}

ParseCacheBox cachedParse(kf::TextView text, InlineParseCache& cache) {
  if (text.empty()) return emptyParse();
  if (auto hit = cache.lookup(text)) return hit;
  auto box = std::make_shared<const InlineFormatResult>(parseUncached(text));
  cache.store(text, box);
  return box;
}

ParseCacheBox parse(kf::TextView text) { return cachedParse(text); }

kf::Text stripMarkers(kf::TextView text) { return cachedParse(text)->text(); }

SourceDisplayRangeMap buildSourceMap(int64_t sourceLength, int64_t displayLength,
                                     const std::vector<kf::Range>& removed,
                                     const std::vector<kf::Range>& opaque) {
  struct Edit {
    kf::Range range;
    bool isOpaque = false;
  };
  std::vector<Edit> edits;
  edits.reserve(removed.size() + opaque.size());
  for (const kf::Range& range : removed) edits.push_back({.range = range});
  for (const kf::Range& range : opaque) edits.push_back({.range = range, .isOpaque = true});
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.range.location < b.range.location;
  });

  // One source range per display unit: every kept source unit stands for itself, an opaque edit
  // for one display unit, a removed edit for none.
  std::vector<kf::Range> units;
  units.reserve(static_cast<size_t>(std::clamp<int64_t>(displayLength, 0, sourceLength + 1)));
  int64_t cursor = 0;
  const auto keepUpTo = [&](int64_t end) {
    for (; cursor < end; ++cursor) units.push_back({.location = cursor, .length = 1});
  };
  for (const Edit& edit : edits) {
    const kf::Range range = edit.range;
    if (range.location < cursor || range.length < 0 ||
        range.length > sourceLength - range.location) {
      continue;  // overlaps an earlier edit or reaches past the source
    }
    keepUpTo(range.location);
    cursor = range.end();
    if (edit.isOpaque) units.push_back(range);
  }
  keepUpTo(sourceLength);

  SourceDisplayRangeMap map;
  if (std::ssize(units) == displayLength)
    map = SourceDisplayRangeMap::fromDisplayUnitSources(units);
  map.sourceLength = sourceLength;
  map.displayLength = displayLength;
  return map;
}

}  // namespace kestrow::formatting::InlineFormatter
