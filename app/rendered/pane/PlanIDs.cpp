/*
 * Turns id text into the packed byte code that an id list stores, and reads, compares and splits
 * that code in place. Both ways of appending add bytes to one shared block and then record where
 * they stop; that end is also the start of the next id, so the block and the ends must grow
 * together. A search by text walks each stored code beside the wanted text and builds no string
 * for either.
 */
#include "app/rendered/pane/PlanIDs.h"

#include <cassert>
#include <utility>

namespace kestrow::rendered {

namespace {

// A unit at or above 0x80 is three bytes: its top four bits, then two runs of six, each byte
// with its high bit set.
constexpr unsigned char highBit = 0x80;

}  // namespace

std::string PlanID::encoded(kf::TextView text) {
  std::string out;
  appendEncoded(out, text);
  return out;
}

// U+00E9 becomes 80 83 A9 in hex: 0xE9 has no top bits, then 3, then 0x29. Surrogate halves are
// coded one by one, so even an unpaired one comes back unchanged.
void PlanID::appendEncoded(std::string& out, kf::TextView text) {
  for (const char16_t unit : text) {
    if (unit < highBit) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    out.push_back(static_cast<char>(highBit | (unit >> 12)));
    out.push_back(static_cast<char>(highBit | ((unit >> 6) & 0x3f)));
    out.push_back(static_cast<char>(highBit | (unit & 0x3f)));
  }
}

kf::Text PlanID::text() const {
  kf::Text out;
  out.reserve(code_.size());
  for (size_t i = 0; i < code_.size();) {
    const auto lead = static_cast<unsigned char>(code_[i]);
    if (lead < highBit) {
      out.push_back(lead);
      ++i;
      continue;
    }
    assert(i + 2 < code_.size());
    const auto middle = static_cast<unsigned char>(code_[i + 1]);
    const auto last = static_cast<unsigned char>(code_[i + 2]);
    out.push_back(
        static_cast<char16_t>(((lead & 0x0f) << 12) | ((middle & 0x3f) << 6) | (last & 0x3f)));
    i += 3;
  }
  return out;
}

bool PlanID::spells(kf::TextView text) const {
  size_t at = 0;
  for (const char16_t unit : text) {
    if (unit < highBit) {
      if (at >= code_.size() || static_cast<unsigned char>(code_[at]) != unit) return false;
      ++at;
      continue;
    }
    if (at + 2 >= code_.size() ||
        static_cast<unsigned char>(code_[at]) != (highBit | (unit >> 12)) ||
        static_cast<unsigned char>(code_[at + 1]) != (highBit | ((unit >> 6) & 0x3f)) ||
        static_cast<unsigned char>(code_[at + 2]) != (highBit | (unit & 0x3f)))
      return false;
    at += 3;
  }
  // Stopping short of the code's end means the text is only the start of this id.
  return at == code_.size();
}

std::string_view PlanID::kindPrefix() const {
  // A byte search is enough, since each byte of a three-byte group is 0x80 or above and cannot be
  // a dash.
  const auto dash = code_.find('-');
  return dash == std::string_view::npos ? code_ : code_.substr(0, dash + 1);
}

PlanIDs::PlanIDs(std::initializer_list<kf::TextView> ids) {
  for (const kf::TextView id : ids) push_back(id);
}

PlanIDs::PlanIDs(std::span<const kf::Text> ids) {
  for (const kf::Text& id : ids) push_back(kf::TextView(id));
}

size_t PlanIDs::find(kf::TextView id) const {
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i].spells(id)) return i;
  }
  return size();
}

void PlanIDs::reserve(size_t ids, size_t bytes) {
  ends_.reserve(ids);
  codes_.reserve(bytes);
}

void PlanIDs::push_back(kf::TextView id) {
  PlanID::appendEncoded(codes_, id);
  endID();
}

void PlanIDs::push_back(PlanID id) {
  codes_.append(id.code());
  endID();
}

// One buffer serves every list on the thread, so a writer running inside appendWritten must not
// call appendWritten again.
kf::Text& PlanIDs::scratch() {
  thread_local kf::Text text;
  return text;
}

// Runs once after each id's bytes are in the block. An empty id adds no bytes and gets the same
// end as the one before it.
void PlanIDs::endID() {
  assert(std::in_range<uint32_t>(codes_.size()));
  ends_.push_back(static_cast<uint32_t>(codes_.size()));
}

void PlanIDs::trim() {
  // With 800 bytes held, up to 100 spare bytes are left alone, which spares a reallocation for a
  // small gain.
  if (codes_.capacity() - codes_.size() > codes_.size() / 8) codes_.shrink_to_fit();
  if (ends_.capacity() - ends_.size() > ends_.size() / 8) ends_.shrink_to_fit();
}

}  // namespace kestrow::rendered
