/*
 * Matches deleted files to added ones in two greedy passes over working copies of the inputs. The
 * identity pass runs first and takes its matches out of both lists, so the content pass sees only
 * what is left and an added file is paired at most once. Folder closeness, counted in shared
 * leading folder names, decides between files of equal content.
 */
#include "app/vault/RenameDetector.h"

#include <algorithm>

#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault {
namespace {

// Drops the file name and splits the rest, skipping the empty pieces that a leading or doubled
// slash gives: "/v/a/n.md" yields "v" and "a". The pieces are views into `path` and must not
// outlive it.
std::vector<std::string_view> parentPieces(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? "" : path.substr(0, slash);
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= parent.size()) {
    size_t end = parent.find('/', start);
    if (end == std::string_view::npos) end = parent.size();
    if (end > start) pieces.push_back(parent.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool sameName(std::string_view a, std::string_view b) {
  return a == b || kf::textEqual(kf::toUtf16(a), kf::toUtf16(b));
}

}  // namespace

size_t RenameDetector::sharedParentDepth(std::string_view a, std::string_view b) {
  const auto left = parentPieces(a);
  const auto right = parentPieces(b);
  size_t depth = 0;
  while (depth < left.size() && depth < right.size() && sameName(left[depth], right[depth])) {
    ++depth;
  }
  return depth;
}

RenameDetector::Result RenameDetector::detect(const std::vector<Candidate>& deleted,
                                              const std::vector<Candidate>& added) {
  Result result;
  std::vector<Candidate> deletedLeft = deleted;
  std::vector<Candidate> addedLeft = added;

  // Identity: a file moved keeps its inode, its size and its modification time. A new file
  // that merely reuses a deleted file's inode differs in them and must not inherit its note.
  for (auto gone = deletedLeft.begin(); gone != deletedLeft.end();) {
    // Two unknown identifiers would compare equal below, so a file without one waits for the
    // content pass.
    if (!gone->fileResourceIdentifier || addedLeft.empty()) {
      ++gone;
      continue;
    }
    const auto match = std::find_if(addedLeft.begin(), addedLeft.end(), [&](const auto& c) {
      return c.fileResourceIdentifier == gone->fileResourceIdentifier && c.size == gone->size &&
             (c.hash4kb == gone->hash4kb || c.mtime == gone->mtime);
    });
    if (match == addedLeft.end()) {
      ++gone;
      continue;
    }
    // The paths are copied before either erase, which invalidates the iterators into its vector.
    result.pairs.push_back({gone->path, match->path});
    addedLeft.erase(match);
    gone = deletedLeft.erase(gone);
  }

  // Content: equal size and 4 KB hash; among several, the one nearest in the folder tree.
  for (auto& gone : deletedLeft) {
    auto best = addedLeft.end();
    size_t bestScore = 0;
    for (auto candidate = addedLeft.begin(); candidate != addedLeft.end(); ++candidate) {
      if (candidate->size != gone.size || candidate->hash4kb != gone.hash4kb) continue;
      const size_t score = sharedParentDepth(gone.path, candidate->path);
      // The first test lets a candidate with score 0 win when nothing is chosen yet; the strict
      // comparison leaves a tie with the earlier added file.
      if (best == addedLeft.end() || score > bestScore) {
        best = candidate;
        bestScore = score;
      }
    }
    if (best == addedLeft.end()) {
      result.unpairedDeleted.push_back(std::move(gone));
      continue;
    }
    result.pairs.push_back({gone.path, best->path});
    addedLeft.erase(best);
  }
  result.unpairedAdded = std::move(addedLeft);
  return result;
}

}  // namespace kestrow::vault
