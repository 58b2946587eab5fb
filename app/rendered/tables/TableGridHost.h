#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <sigc++/connection.h>

#include "app/rendered/tables/TableBlockGridModel.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableBuildPipeline.h"
#include "platform/base/Date.h"

// Hosts one table block's grid: brings the grid up to date with each new set of inputs (the
// find-and-replace fade, colours and copy settings, a build at its width, the whole-table
// flash), rebuilds when the grid's width changes, restarts inline timers clicked in cells, and
// answers how tall the table is at a proposed width. It follows the timer tick only while its
// table shows inline timers. One host per grid; both live and die together. Main thread.
namespace kestrow::rendered::tables {

class TableGridHost {
 public:
  // The size the host answers for a proposed width.
  struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
  };

  static constexpr double findReplaceFadeSeconds = 0.2;
  static constexpr double wholeTableFlashRadius = 6.0;

  // Installs the width callback on `view`, which must outlive the host. No build runs yet.
  TableGridHost(TableBlockGridModel& view, TableBuildServices services);
  ~TableGridHost();
  TableGridHost(const TableGridHost&) = delete;
  TableGridHost& operator=(const TableGridHost&) = delete;

  // Takes the newest inputs and brings the grid up to date.
  void update(TableBlockRepresentable table);

  // The height at `proposedWidth` (the width answered as proposed); none without a usable width
  // or for a table measuring 0 tall.
  [[nodiscard]] std::optional<Size> sizeThatFits(std::optional<double> proposedWidth);

  [[nodiscard]] const TableBlockRepresentable::Coordinator& coordinator() const {
    return *coordinator_;
  }
  [[nodiscard]] const std::optional<TableBlockRepresentable>& table() const { return table_; }
  // Whether the host follows the timer tick (its table shows inline timers).
  [[nodiscard]] bool followsTick() const { return tickConnection_.connected(); }

 private:
  void rebuild(int64_t width);
  void followTick();
  void onTick();

  TableBlockGridModel& view_;
  TableBuildServices services_;
  std::shared_ptr<TableBlockRepresentable::Coordinator> coordinator_;
  std::optional<TableBlockRepresentable> table_;
  sigc::connection tickConnection_;
};

}  // namespace kestrow::rendered::tables
