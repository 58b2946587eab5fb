#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// The closed menu of case mappings, folds and case-insensitive comparisons. Each rule of the
// system names one of these; there is no other lower-casing of text (never tolower or
// towlower). Only the functions whose name starts with "localized" use the user's locale,
// which is ICU's default locale.

// Default Unicode lower-casing without a locale, one scalar at a time: full mappings
// ("İ" -> "i\u0307") but no context, so a word-final "Σ" becomes "σ", never "ς".
Text lowerDefault(TextView text);

// Default Unicode upper-casing without a locale, full mappings: "ß" -> "SS".
Text upperDefault(TextView text);

// Lower-casing in the fixed locale en_US_POSIX (ICU root rules, with context): capital I
// never becomes a dotless i ("İ" -> "i\u0307"), a word-final "Σ" becomes "ς".
Text lowerPosix(TextView text);

// Case folding only, no diacritic or width folding, no locale: "ß" -> "ss", "ς" -> "σ".
Text foldCasePosix(TextView text);

// Decompose, drop the non-spacing marks (gc Mn), recompose. "Ø" and "ł" have no marks to
// drop and stay. When nothing would remain, the input is returned unchanged.
Text stripDiacritics(TextView text);

// The key words are compared by: lowerPosix, then stripDiacritics, then U+03C2 -> U+03C3.
// «Crème» -> «creme», «İstanbul» -> «istanbul», «ΟΔΟΣ» -> «οδοσ». Never the user's locale.
Text foldWordsKey(TextView text);

// Case- and diacritic-insensitive form without a locale: foldCasePosix, then stripDiacritics.
Text foldCiDi(TextView text);

// Case-insensitive search without a locale, without diacritic folding, under canonical
// equivalence. Each character of the text is folded on its own, and a match must start and
// end between characters of the original text, so "ss" finds "ß" and "ß" finds "ss", but "s"
// finds nothing in "ß". The range is in the original text. Searches text[from...] only; an
// empty term finds nothing.
Range findCi(TextView text, TextView term, int64_t from = 0);

// Every findCi match, left to right and never overlapping: "aa" in "aaaa" gives (0,2), (2,2).
std::vector<Range> findAllCi(TextView text, TextView term);

// Case-insensitive containment in the user's locale (Turkish and Azerbaijani fold I to ı and
// İ to i). Character-aligned like findCi. An empty term is never contained.
bool localizedCiContains(TextView text, TextView term);

// Case-insensitive order in the user's locale (collation, secondary strength: accents count,
// case does not). Returns <0, 0 or >0.
int localizedCiCompare(TextView a, TextView b);

// File-browser order: localizedCiCompare with digit runs compared by numeric value
// ("file2" < "file10"); texts that collate equal are ordered by textCompare, so the order is
// total.
int localizedStandardCompare(TextView a, TextView b);

// Case-insensitive equality without a locale (full case folding of the NFC forms).
bool ciEqual(TextView a, TextView b);

// Word capitalisation, not localized: a cased scalar is title-cased when the last scalar
// before it that is not case-ignorable is uncased (or there is none), otherwise lower-cased.
// "writeTo" -> "Writeto", "footnote-definition" -> "Footnote-Definition", "don't" -> "Don't".
Text capitalized(TextView text);

// Word capitalisation in the user's locale, with the locale's word breaks.
Text localizedCapitalized(TextView text);

}  // namespace kf
