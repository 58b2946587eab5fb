#pragma once

#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kestrow::interchange {

// Markdown text into note markup, line by line: headings, task, bullet and numbered lists
// with their nesting, block quotes, fenced and indented code, images on a line of their own,
// pipe tables and horizontal rules become items and blocks written with the user's prefixes;
// every other line passes through unchanged, inline Markdown included (the markup reads the
// same emphasis and code markers). Total and pure: any text converts, on any thread.
namespace MarkdownToKestrow {

// The prefixes the converter writes, read from a prefix table; a type without an entry
// writes the empty prefix.
struct Prefixes {
  kf::Text heading;
  kf::Text task;
  kf::Text completion;
  kf::Text highlight;
  kf::Text quotation;
  kf::Text bullet;
  kf::Text numbered;
  kf::Text code;
  kf::Text image;
  kf::Text table;
  kf::Text horizontalRule;

  bool operator==(const Prefixes&) const = default;

  static Prefixes from(const markup::PrefixMapping& mapping);
};

// Lines are split at "\n" (a carriage return stays on its line) and joined with "\n". Tables
// are written in `defaultTableFormat`, named by its hint on the block's opening line.
[[nodiscard]] kf::Text convert(kf::TextView markdown, const markup::PrefixMapping& prefixMapping,
                               markup::TableFormat defaultTableFormat);

}  // namespace MarkdownToKestrow

}  // namespace kestrow::interchange
