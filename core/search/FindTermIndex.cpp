#include "core/search/FindTermIndex.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>

#include "platform/base/CaseFoldSearch.h"

namespace kestrow::search {

namespace {

// Whether a unit is too common in text to be worth looking for before the automaton runs.
bool isCommonUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u' ';
}

// The units of `folded`, ascending, each once.
std::vector<char16_t> unitSet(kf::TextView folded) {
  std::vector<char16_t> units(folded.begin(), folded.end());
  std::sort(units.begin(), units.end());
  units.erase(std::unique(units.begin(), units.end()), units.end());
  return units;
}

}  // namespace

FindTermIndex::FindTermIndex(std::span<const kf::Text> terms) : termCount_(terms.size()) {
  // A plain trie first, then flattened: each state's edges become one sorted run of `edges_`.
  std::vector<std::map<char16_t, int32_t>> children(1);
  std::vector<std::vector<uint32_t>> ending(1);
  std::optional<std::vector<char16_t>> sharedUnits;  // the units every term so far holds
  formOf_.assign(terms.size(), -1);
  depth_.assign(1, 0);
  for (std::size_t position = 0; position < terms.size(); ++position) {
    if (terms[position].empty()) continue;
    const kf::Text folded = kf::searchFoldedForm(terms[position]);
    if (folded.empty()) continue;
    longestForm_ = std::max(longestForm_, folded.size());
    if (!sharedUnits) {
      sharedUnits = unitSet(folded);
    } else if (!sharedUnits->empty()) {
      const std::vector<char16_t> units = unitSet(folded);
      std::vector<char16_t> both;
      std::set_intersection(sharedUnits->begin(), sharedUnits->end(), units.begin(), units.end(),
                            std::back_inserter(both));
      sharedUnits = std::move(both);
    }
    int32_t state = 0;
    for (const char16_t unit : folded) {
      const auto found = children[std::size_t(state)].find(unit);
      if (found != children[std::size_t(state)].end()) {
        state = found->second;
        continue;
      }
      const auto next = static_cast<int32_t>(children.size());
      children[std::size_t(state)].emplace(unit, next);
      children.emplace_back();
      ending.emplace_back();
      depth_.push_back(depth_[std::size_t(state)] + 1);
      state = next;
    }
    ending[std::size_t(state)].push_back(static_cast<uint32_t>(position));
    formOf_[position] = state;
  }

  states_.resize(children.size());
  for (std::size_t state = 0; state < children.size(); ++state) {
    State& flat = states_[state];
    flat.edgeBegin = static_cast<uint32_t>(edges_.size());
    for (const auto& [unit, target] : children[state]) edges_.push_back({unit, target});
    flat.edgeEnd = static_cast<uint32_t>(edges_.size());
    flat.outputBegin = static_cast<uint32_t>(outputs_.size());
    outputs_.insert(outputs_.end(), ending[state].begin(), ending[state].end());
    flat.outputEnd = static_cast<uint32_t>(outputs_.size());
  }

  for (char16_t unit = 0; unit < rootTableSize; ++unit)
    rootNext_[unit] = std::max(child(0, unit), 0);
  if (sharedUnits) {
    const auto rare = std::find_if_not(sharedUnits->begin(), sharedUnits->end(), isCommonUnit);
    if (rare != sharedUnits->end()) requiredUnit_ = *rare;
  }

  // Failure links breadth first: a state's failure is the longest proper suffix of its path
  // that is also a path from the root.
  std::deque<int32_t> queue;
  std::vector<int32_t> order{0};
  order.reserve(states_.size());
  for (const auto& [unit, target] : children[0]) {
    states_[std::size_t(target)].failure = 0;
    queue.push_back(target);
  }
  while (!queue.empty()) {
    const int32_t state = queue.front();
    queue.pop_front();
    order.push_back(state);
    for (const auto& [unit, target] : children[std::size_t(state)]) {
      int32_t fallback = states_[std::size_t(state)].failure;
      int32_t next = child(fallback, unit);
      while (next < 0 && fallback != 0) {
        fallback = states_[std::size_t(fallback)].failure;
        next = child(fallback, unit);
      }
      const int32_t failure = next < 0 ? 0 : next;
      State& flat = states_[std::size_t(target)];
      flat.failure = failure;
      const State& via = states_[std::size_t(failure)];
      flat.outputLink = via.outputBegin != via.outputEnd ? failure : via.outputLink;
      queue.push_back(target);
    }
  }
  firstReport_.resize(states_.size());
  for (std::size_t state = 0; state < states_.size(); ++state) {
    const State& here = states_[state];
    firstReport_[state] = here.outputBegin != here.outputEnd ? int32_t(state) : here.outputLink;
  }
  buildAsciiTable(order);
}

void FindTermIndex::buildAsciiTable(const std::vector<int32_t>& order) {
  for (const Edge& edge : edges_) {
    if (edge.unit < rootTableSize) asciiClass_[edge.unit] = 1;
  }
  std::size_t classes = 1;
  for (uint8_t& unitClass : asciiClass_) {
    if (unitClass != 0) unitClass = static_cast<uint8_t>(classes++);
  }
  if (classes == 1 || states_.size() * classes > maxAsciiTableCells ||
      states_.size() > maxAsciiTableStates) {
    return;
  }
  asciiClasses_ = classes;
  asciiNext_.assign(states_.size() * classes, 0);
  const auto row = [&](int32_t state) {
    return asciiNext_.begin() + std::ptrdiff_t(std::size_t(state) * classes);
  };
  for (char16_t unit = 0; unit < rootTableSize; ++unit) {
    if (asciiClass_[unit] != 0) row(0)[asciiClass_[unit]] = uint16_t(rootNext_[unit]);
  }
  // A state reads a unit as its own edge says, or else as its failure reads it, which lies
  // nearer the root and so has its row already; class 0 leads to the root from everywhere.
  for (std::size_t k = 1; k < order.size(); ++k) {
    const int32_t state = order[k];
    const State& here = states_[std::size_t(state)];
    std::copy_n(row(here.failure), classes, row(state));
    for (uint32_t edge = here.edgeBegin; edge < here.edgeEnd; ++edge) {
      const Edge& out = edges_[edge];
      if (out.unit < rootTableSize) row(state)[asciiClass_[out.unit]] = uint16_t(out.target);
    }
  }
}

FindTermIndex FindTermIndex::ofDirectives(std::span<const markup::FindDirective> directives) {
  std::vector<kf::Text> terms;
  terms.reserve(directives.size());
  for (const markup::FindDirective& directive : directives) terms.push_back(directive.searchTerm);
  return FindTermIndex(terms);
}

int32_t FindTermIndex::child(int32_t state, char16_t unit) const {
  const State& from = states_[std::size_t(state)];
  const auto begin = edges_.begin() + from.edgeBegin;
  const auto end = edges_.begin() + from.edgeEnd;
  const auto found = std::lower_bound(begin, end, unit,
                                      [](const Edge& edge, char16_t u) { return edge.unit < u; });
  return found != end && found->unit == unit ? found->target : -1;
}

int32_t FindTermIndex::next(int32_t state, char16_t unit) const {
  while (state != 0) {
    const int32_t target = child(state, unit);
    if (target >= 0) return target;
    state = states_[std::size_t(state)].failure;
  }
  return unit < rootTableSize ? rootNext_[unit] : std::max(child(0, unit), 0);
}

template <typename Unit>
std::vector<uint32_t> FindTermIndex::walk(kf::TextView text, Unit unitAt) const {
  std::vector<uint32_t> found;
  int32_t state = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    state = step(state, unitAt(text[at]));
    if (state == 0) continue;  // the root ends no term
    const State& here = states_[std::size_t(state)];
    for (int32_t report = here.outputBegin != here.outputEnd ? state : here.outputLink; report >= 0;
         report = states_[std::size_t(report)].outputLink) {
      const State& terms = states_[std::size_t(report)];
      found.insert(found.end(), outputs_.begin() + terms.outputBegin,
                   outputs_.begin() + terms.outputEnd);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<uint32_t> FindTermIndex::candidatesInFolded(kf::TextView foldedText) const {
  if (edges_.empty()) return {};
  if (requiredUnit_ && foldedText.find(*requiredUnit_) == kf::TextView::npos) return {};
  return walk(foldedText, [](char16_t unit) { return unit; });
}

void FindTermIndex::addForms(kf::TextView foldedText, std::vector<uint32_t>& forms) const {
  int32_t state = 0;
  for (const char16_t unit : foldedText) {
    state = step(state, unit);
    for (int32_t report = firstReport_[std::size_t(state)]; report >= 0;
         report = states_[std::size_t(report)].outputLink) {
      forms.push_back(static_cast<uint32_t>(report));
    }
  }
}

FindTermIndex::Found FindTermIndex::foundInFolded(kf::TextView foldedText) const {
  Found found;
  if (edges_.empty()) return found;
  if (requiredUnit_ && foldedText.find(*requiredUnit_) == kf::TextView::npos) return found;
  addForms(foldedText, found.forms);
  std::sort(found.forms.begin(), found.forms.end());
  found.forms.erase(std::unique(found.forms.begin(), found.forms.end()), found.forms.end());
  return found;
}

void FindTermIndex::addFormsAcross(kf::TextView foldedText, Window window,
                                   std::vector<uint32_t>& forms) const {
  int32_t state = 0;
  for (std::size_t at = window.start; at < window.end; ++at) {
    state = step(state, foldedText[at]);
    const std::size_t read = at + 1;
    // What ends here lies before the first change with a unit between, in the text `found` was
    // made for, and matches there as it did. An occurrence that touches a change is named
    // whatever it holds: whether it matches may turn on the unit across (a CR-LF pair).
    if (read < window.firstChange) continue;
    for (int32_t report = firstReport_[std::size_t(state)]; report >= 0;
         report = states_[std::size_t(report)].outputLink) {
      forms.push_back(static_cast<uint32_t>(report));
    }
    // The state is the longest stretch read last that begins a term, so every occurrence still
    // to come begins within it: once it starts past the unit after the last change, none of them
    // meets or touches a change.
    if (read > window.lastChangeEnd + depth_[std::size_t(state)]) break;
  }
}

FindTermIndex::Found FindTermIndex::foundAfterChange(Found found, kf::TextView foldedText,
                                                     std::span<const kf::Range> changed) const {
  if (edges_.empty()) return found;
  // An occurrence that is not in the unchanged text meets a changed range (or, for an empty
  // one, holds units on both of its sides), so it lies within a term's length less one of it.
  // Overlapping windows are walked as one, so no occurrence is cut between two walks.
  const std::size_t before = found.forms.size();
  const auto reach = static_cast<int64_t>(longestForm_) - 1;
  const auto size = std::ssize(foldedText);
  std::optional<Window> window;
  for (const kf::Range range : changed) {
    const int64_t start = std::clamp<int64_t>(range.location - reach, 0, size);
    const int64_t end = std::clamp<int64_t>(range.end() + reach, 0, size);
    const auto changeEnd = static_cast<std::size_t>(std::clamp<int64_t>(range.end(), 0, size));
    if (window && std::size_t(start) <= window->end) {
      window->end = std::max(window->end, std::size_t(end));
      window->lastChangeEnd = std::max(window->lastChangeEnd, changeEnd);
      continue;
    }
    if (window) addFormsAcross(foldedText, *window, found.forms);
    window = Window{.start = std::size_t(start),
                    .end = std::size_t(end),
                    .firstChange = std::size_t(std::clamp<int64_t>(range.location, 0, size)),
                    .lastChangeEnd = changeEnd};
  }
  if (window) addFormsAcross(foldedText, *window, found.forms);
  if (found.forms.size() == before) return found;
  std::sort(found.forms.begin(), found.forms.end());
  found.forms.erase(std::unique(found.forms.begin(), found.forms.end()), found.forms.end());
  return found;
}

FindTermIndex::Found FindTermIndex::withoutFormOf(Found found, uint32_t position) const {
  // The term at `position` ends in one state, the only form whose terms hold it.
  if (position >= formOf_.size() || formOf_[position] < 0) return found;
  const auto form = static_cast<uint32_t>(formOf_[position]);
  const auto at = std::find(found.forms.begin(), found.forms.end(), form);
  if (at != found.forms.end()) found.forms.erase(at);
  return found;
}

std::optional<uint32_t> FindTermIndex::firstFrom(const Found& found, uint32_t from) const {
  std::optional<uint32_t> first;
  for (const uint32_t form : found.forms) {
    const State& terms = states_[form];
    const auto end = outputs_.begin() + terms.outputEnd;
    const auto at = std::lower_bound(outputs_.begin() + terms.outputBegin, end, from);
    if (at != end && (!first || *at < *first)) first = *at;
  }
  return first;
}

bool FindTermIndex::mayHoldAnyOf(kf::TextView text, std::span<const uint64_t> positions,
                                 kf::TextView skipped) const {
  if (edges_.empty()) return false;
  const auto named = [&](uint32_t position) {
    return position / 64 >= positions.size() || (positions[position / 64] >> (position % 64) & 1U);
  };
  // A term found in a text with some skipped units taken out, and holding none itself, lies in
  // the text with all of them taken out: it meets none of those left in.
  std::array<bool, rootTableSize> skips{};
  for (const char16_t unit : skipped) {
    if (unit >= rootTableSize || asciiClass_[unit] != 0) return true;
    skips[unit] = true;
  }
  // As in `candidates`: an ASCII text folds to itself lowered.
  int32_t state = 0;
  for (const char16_t unit : text) {
    if (unit >= rootTableSize) return true;
    if (skips[unit]) continue;
    state = step(state, unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit);
    for (int32_t report = firstReport_[std::size_t(state)]; report >= 0;
         report = states_[std::size_t(report)].outputLink) {
      const State& terms = states_[std::size_t(report)];
      for (uint32_t at = terms.outputBegin; at < terms.outputEnd; ++at) {
        if (named(outputs_[at])) return true;
      }
    }
  }
  return false;
}

std::vector<uint32_t> FindTermIndex::candidates(kf::TextView text) const {
  if (edges_.empty()) return {};
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 128; });
  if (!ascii) return candidatesInFolded(kf::searchFoldedForm(text));
  // ASCII text folds to itself lowered (see kf::searchFoldedForm), which holds a unit other
  // than a letter exactly where the text does: the automaton reads each unit lowered as it goes,
  // and no folded copy is made.
  if (requiredUnit_ && *requiredUnit_ < 128 && text.find(*requiredUnit_) == kf::TextView::npos) {
    return {};
  }
  return walk(text, [](char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit;
  });
}

}  // namespace kestrow::search
