/*
 * Turns a resolve's output and the marks on its tree into one value keyed by lines, then compares
 * two such values. Building a view first maps each node id to the line its item starts on, and
 * everything keyed by id or referring to one is translated through that map. Equality decides
 * whether two views agree; the description is for reading a failure and labels its first argument
 * incremental and its second full, so the order of arguments matters.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"

// A resolve's output and the marks it left on a tree, with every item named by its line, so
// that an incremental resolve of an edited tree compares with a full resolve of a fresh build:
// shared by the differential tests and the resolution fuzz target.
namespace kestrow::resolution::testing {

using document::DocumentNode;
using document::ItemNode;
using document::NodeID;
using document::NodeRef;

// What a resolve published and wrote, with every item named by its line so that two trees with
// different identities compare.
struct LineView {
  // The resolver keys this map and the next two by node id, so they are translated. The remaining
  // output fields are taken over as they are.
  std::map<int64_t, NodeStatus> statuses;
  std::map<int64_t, SectionOverride> sectionOverrides;
  std::map<int64_t, WriteToResolution> writeToResolutions;
  std::map<int64_t, ActionLineState> actionLineStates;
  std::map<int64_t, bool> completionResults;
  std::set<int64_t> clauseAsPayloadLines;
  std::map<int64_t, ResolverMoveMatch> moveMatches;
  std::vector<ResolverEditEvent> editEvents;
  // The marks on each item: its status flags and lines, and the lines its references name.
  std::map<int64_t, std::string> marks;

  // Compares every field, the marks included, so a stale flag on a node fails even where the
  // published output agrees.
  bool operator==(const LineView&) const = default;
};

inline std::string describeTarget(const NodeRef::Resolution& target,
                                  const std::map<NodeID, int64_t>& lineOf) {
  const auto line = [&](const NodeID& id) {
    const auto found = lineOf.find(id);
    // An id that no item in the tree carries is spelled out, so a dangling reference shows up as a
    // difference instead of being dropped.
    return found == lineOf.end() ? std::string("gone") : std::to_string(found->second);
  };
  if (const auto* one = std::get_if<NodeRef::Resolution::Resolved>(&target.value)) {
    return "->" + line(one->id);
  }
  if (const auto* several = std::get_if<NodeRef::Resolution::Ambiguous>(&target.value)) {
    std::string out = "->?";
    for (const NodeID& id : several->ids) out += line(id) + ",";
    return out;
  }
  if (std::holds_alternative<NodeRef::Resolution::Orphan>(target.value)) return "->orphan";
  return "->unresolved";
}

inline LineView viewOf(const DocumentOutput& output, const DocumentNode& document) {
  std::map<NodeID, int64_t> lineOf;
  // The whole map must be filled before any mark is written, because a reference may point to an
  // item further down.
  document.forEachItem([&](ItemNode& item) { lineOf[item.id()] = item.range().start.line; });
  LineView view{.actionLineStates = output.actionLineStates,
                .completionResults = output.completionResults,
                .clauseAsPayloadLines = output.clauseAsPayloadLines,
                .moveMatches = output.moveMatches,
                .editEvents = output.editEvents};
  const auto line = [&](const NodeID& id) {
    const auto found = lineOf.find(id);
    // Output for an id without an item is kept under -100 so that it still takes part in the
    // comparison. Several such ids share that key, and the last one written stays.
    return found == lineOf.end() ? int64_t{-100} : found->second;
  };
  for (const auto& [id, status] : output.statuses) view.statuses[line(id)] = status;
  for (const auto& [id, value] : output.sectionOverrides) view.sectionOverrides[line(id)] = value;
  for (const auto& [id, value] : output.writeToResolutions) {
    view.writeToResolutions[line(id)] = value;
  }
  document.forEachItem([&](ItemNode& item) {
    std::string marks = std::string(item.isCompleted() ? "C" : "") + (item.isRemoved() ? "R" : "") +
                        (item.isIgnored() ? "I" : "");
    if (item.removedByLine()) marks += " removedBy" + std::to_string(*item.removedByLine());
    if (item.completedByLine()) marks += " completedBy" + std::to_string(*item.completedByLine());
    for (const NodeRef& ref : item.references()) marks += " " + describeTarget(ref.target, lineOf);
    view.marks[item.range().start.line] = marks;
  });
  return view;
}

inline std::string describeDifference(const LineView& mine, const LineView& full) {
  std::string out;
  const auto compare = [&](const char* field, const auto& a, const auto& b) {
    // The first pass finds keys missing from the second view and values that differ; the second
    // pass needs to look just for keys missing from the first.
    for (const auto& [line, value] : a) {
      const auto other = b.find(line);
      if (other == b.end()) {
        out += std::string(field) + "[" + std::to_string(line) + "] only incremental; ";
      } else if (!(other->second == value)) {
        out += std::string(field) + "[" + std::to_string(line) + "] differs; ";
      }
    }
    for (const auto& [line, value] : b) {
      if (!a.contains(line)) {
        out += std::string(field) + "[" + std::to_string(line) + "] only full; ";
      }
    }
  };
  compare("statuses", mine.statuses, full.statuses);
  compare("sectionOverrides", mine.sectionOverrides, full.sectionOverrides);
  compare("writeTos", mine.writeToResolutions, full.writeToResolutions);
  compare("actionLineStates", mine.actionLineStates, full.actionLineStates);
  compare("completionResults", mine.completionResults, full.completionResults);
  compare("moveMatches", mine.moveMatches, full.moveMatches);
  compare("marks", mine.marks, full.marks);
  if (mine.clauseAsPayloadLines != full.clauseAsPayloadLines) out += "clause lines differ; ";
  if (mine.editEvents != full.editEvents) out += "edit events differ; ";
  // Prints both mark strings for lines the two views share. Lines present on one side were already
  // named by the comparison above.
  for (const auto& [line, marks] : mine.marks) {
    const auto other = full.marks.find(line);
    if (other != full.marks.end() && other->second != marks) {
      out += "\n  line " + std::to_string(line) + ": incremental '" + marks + "' full '" +
             other->second + "'";
    }
  }
  // Empty when the views agree in every field.
  return out;
}

}  // namespace kestrow::resolution::testing
