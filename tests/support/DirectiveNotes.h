#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/base/Text.h"

// Generated note texts for the resolver's differential tests: notes rich in directives over a
// few words, so that they hit, miss, tie and negate often.
namespace kestrow::resolution::testing {

// How many kinds of line `directiveLine` knows; kinds 18 and 19 open blocks and take several
// lines, so `directiveLine` leaves them to `directiveNote`.
inline constexpr uint32_t directiveLineKinds = 24;

inline bool isBlockKind(uint32_t kind) { return kind == 18 || kind == 19; }

// One line of kind `kind` (anything but a block kind), its words drawn from `random`.
inline kf::Text directiveLine(std::mt19937& random, uint32_t kind) {
  static const std::vector<kf::Text> words{u"buy", u"milk", u"call", u"bob", u"rent"};
  static const std::vector<kf::Text> headings{u"Home", u"Work", u"Shopping list"};
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto word = [&] { return words[pick(words.size())]; };
  const auto phrase = [&] { return pick(2) ? word() : word() + u" " + word(); };
  const auto heading = [&] { return headings[pick(headings.size())]; };
  const auto clause = [&] { return pick(3) == 0 ? u" @ " + heading() : kf::Text(); };
  switch (kind) {
    case 0:
    case 1:
      return u"# " + heading();
    case 2:
      return pick(2) ? u"~" : u"~ " + word();
    case 3:
    case 4:
    case 5:
    case 6:
      return u"+ " + phrase();
    case 7:
      return u"* " + phrase();
    case 8:
    case 9:
    case 10:
      return u"- " + phrase() + clause();
    case 11:
      return u"_ + " + phrase() + clause();
    case 12:
      return u"_ # " + heading();
    case 13:
      return pick(2) ? u"_ , " + word() : u"_ _ , " + word();
    case 14:
      return u"> + " + phrase() + (pick(2) ? u" @ " + heading() : kf::Text());
    case 15:
      return u". + " + phrase() + (pick(3) ? u" @ " + heading() : kf::Text());
    case 16:
      return u", " + word() + (pick(2) ? u" | " + word() : kf::Text()) + clause();
    case 17:
      return u"/ " + phrase();
    case 20:
      return u"+ " + word() + u" @ " + word();
    case 21:
      return u"$ key=" + word();
    case 22:
      return u"_ ++ Run";
    default:
      return u"";
  }
}

inline kf::Text directiveNote(uint32_t seed) {
  static const std::vector<kf::Text> words{u"buy", u"milk", u"call", u"bob", u"rent"};
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto word = [&] { return words[pick(words.size())]; };
  const auto phrase = [&] { return pick(2) ? word() : word() + u" " + word(); };
  kf::Text note;
  const int lines = 8 + static_cast<int>(random() % 30);
  for (int k = 0; k < lines; ++k) {
    const auto kind = static_cast<uint32_t>(pick(directiveLineKinds));
    if (kind == 18) {
      note += u"++ Run\n+ " + phrase() + u"\n" + word() + u"\n++";
    } else if (kind == 19) {
      note += u"``\n" + phrase() + u"\n``";
    } else {
      note += directiveLine(random, kind);
    }
    note += u'\n';
  }
  return note;
}

}  // namespace kestrow::resolution::testing
