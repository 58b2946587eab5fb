#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Date.h"

namespace kestrow::vault {

// Pairs the note files that disappeared in one batch of file events with those that appeared
// in it: by file identity first, then by size and the hash of the first 4 KB. An identity alone
// proves nothing (a file system hands a freed inode to the next new file, often in the same
// batch), so an identity pair also needs the size and either the hash or the modification time
// to agree. Pure; any thread.
struct RenameDetector {
  struct Candidate {
    // Absolute path.
    std::string path;
    // st_dev (int64) and st_ino (uint64), little-endian, 16 bytes; nullopt when unknown.
    std::optional<std::string> fileResourceIdentifier;
    // SHA-256 of the first 4096 bytes (32 raw bytes); of no bytes for an unreadable file.
    std::string hash4kb;
    int64_t size = 0;
    // The content modification time; a rename keeps it.
    kf::Date mtime;

    bool operator==(const Candidate&) const = default;
  };

  struct Pair {
    std::string oldPath;
    std::string newPath;
    bool operator==(const Pair&) const = default;
  };

  struct Result {
    // Identity pairs first, then content pairs, each in the order found.
    std::vector<Pair> pairs;
    std::vector<Candidate> unpairedDeleted;
    // In input order.
    std::vector<Candidate> unpairedAdded;
    bool operator==(const Result&) const = default;
  };

  [[nodiscard]] static Result detect(const std::vector<Candidate>& deleted,
                                     const std::vector<Candidate>& added);

  // How many leading folder names the parents of `a` and `b` share (canonically equivalent
  // names are equal).
  [[nodiscard]] static size_t sharedParentDepth(std::string_view a, std::string_view b);
};

}  // namespace kestrow::vault
