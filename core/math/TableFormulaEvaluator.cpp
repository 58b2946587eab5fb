// Whole-table evaluation in three passes (row, above, aggregate). A formula that needs a later
// pass fails with a deferral marker and is retried; cell texts are memoised; an explicit stack
// finds cycles.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/math/ExpressionParser.h"
#include "core/math/KestrowRenderer.h"
#include "core/math/MathFunctions.h"
#include "core/math/MathNames.h"
#include "core/math/TableFormula.h"

namespace kestrow::math {

namespace {

// The two markers travel as ordinary error messages through the expression evaluator and are
// recognised by exact comparison, so the evaluator must hand a resolver's message back unchanged.
// A marker that was altered on the way would be taken for a final error and shown in the cell.
constexpr std::string_view deferredAboveMarker = "__kestrow_deferred_table_above__";
constexpr std::string_view deferredAggregateMarker = "__kestrow_deferred_table_aggregate__";
constexpr std::string_view circularDisplay = "(circular)";
constexpr std::string_view tooDeepMessage = "Expression too deeply nested";

using Cell = TableFormulaEvaluator::Cell;

// Position in the matrix that evaluateIfNeeded builds: row 0 holds the header cells and body rows
// start at 1. Checks such as `matrixRow < 1` therefore mean "a formula in the header".
struct CellCoordinate {
  int64_t matrixRow = 0;
  int64_t column = 0;
  bool operator==(const CellCoordinate&) const = default;
};

// formulaIndex counts formula segments only, not text segments: a cell made of text, formula,
// text, formula has indices 0 and 1. joinedDisplayText counts the same way, so the index also
// selects the slot in formulaDisplays_.
struct FormulaLocation {
  CellCoordinate cell;
  int64_t formulaIndex = 0;
  std::string expression;
  bool operator==(const FormulaLocation&) const = default;
};

struct CoordinateHash {
  size_t operator()(const CellCoordinate& c) const {
    // Row 2, column 3 gives 2 * 1000003 + 3 = 2000009. Two cells with the same hash cost time
    // only, since equality compares both coordinates.
    return std::hash<int64_t>()(c.matrixRow * 1000003 + c.column);
  }
};

// The expression follows from cell and index, so it stays out of the hash.
struct LocationHash {
  size_t operator()(const FormulaLocation& f) const {
    return CoordinateHash()(f.cell) * 31 + std::hash<int64_t>()(f.formulaIndex);
  }
};

// The numeric values index contexts_, so they must stay consecutive from 0, and another stage
// needs another slot in that array.
enum class EvaluationStage { row = 0, above = 1, aggregate = 2 };

using LocationSet = std::unordered_set<FormulaLocation, LocationHash>;
using Displays = std::vector<std::vector<std::string>>;
// No message: the formula completed.
using Outcome = std::optional<std::string>;

class EvaluationState {
 public:
  // Index of one key column. A normalised name is either in rows, when a single row carries it, or
  // in ambiguous, when several do, never in both. candidateNames keeps the texts as displayed,
  // repeats included, for the suggestion in an unknown-row error.
  struct RowLookup {
    std::unordered_map<std::string, int64_t> rows;
    std::unordered_set<std::string> ambiguous;
    std::vector<std::string> candidateNames;
  };

  // displays must already have the shape of matrix, with one string for each formula segment,
  // because later writes index it by row, column and formula index without a bounds check. Its
  // strings are placeholders until a formula completes or its standalone display is filled in.
  EvaluationState(std::vector<std::vector<Cell>> matrix,
                  const std::vector<std::string>& headerNames,
                  std::vector<std::vector<std::vector<std::string>>> displays,
                  const TableFormulaEvaluator& owner,
                  const TableFormulaEvaluator::MemoizationObserver& observer)
      : matrix_(std::move(matrix)),
        columnLookup_(headerNames),
        owner_(owner),
        evaluator_(owner.evaluator),
        observer_(observer),
        formulaDisplays_(std::move(displays)) {
    // formulas_ is collected row by row and left to right, which is the order of the row and
    // aggregate passes. Both collections are complete after this loop and do not change during
    // evaluation.
    for (size_t r = 0; r < matrix_.size(); ++r) {
      for (size_t c = 0; c < matrix_[r].size(); ++c) {
        int64_t k = 0;
        const CellCoordinate coordinate{static_cast<int64_t>(r), static_cast<int64_t>(c)};
        for (const Cell::Segment& segment : matrix_[r][c].segments) {
          if (segment.kind != Cell::Segment::Kind::formula) continue;
          FormulaLocation f{coordinate, k++, segment.text};
          formulas_.push_back(f);
          formulasByCell_[coordinate].push_back(std::move(f));
        }
      }
    }
    // A cell without formulas shows its own text whatever the formula displays are.
    for (size_t r = 0; r < matrix_.size(); ++r) {
      for (size_t c = 0; c < matrix_[r].size(); ++c) {
        const CellCoordinate coordinate{static_cast<int64_t>(r), static_cast<int64_t>(c)};
        if (!formulasByCell_.contains(coordinate)) {
          // Text-only cells are cached up front, so reading one later is a plain lookup that never
          // reaches the observer.
          cache_[coordinate] = TableFormulaEvaluator::joinedDisplayText(matrix_[r][c], {});
        }
      }
    }
  }

  // Runs the passes in order. A completed formula is skipped by the later passes, so each pass
  // works on what the earlier ones deferred, and the remaining displays are filled in before
  // anything is read out.
  TableFormulaEvaluator::Projection evaluate() {
    for (const FormulaLocation& f : formulas_) evaluateIfPending(f, EvaluationStage::row);
    fillStartingDisplays();

    size_t columnCount = 0;
    for (const auto& row : matrix_) columnCount = std::max(columnCount, row.size());
    // Going down each column completes the upper cell before the one below asks for it. In a long
    // column of above() + 1 each formula then reads a finished cell instead of recursing up to the
    // top.
    for (size_t c = 0; c < columnCount; ++c) {
      for (size_t r = 0; r < matrix_.size(); ++r) {
        // Rows may have different lengths, so a short row has no cell in the later columns.
        if (c >= matrix_[r].size()) continue;
        const auto found = formulasByCell_.find({static_cast<int64_t>(r), static_cast<int64_t>(c)});
        if (found == formulasByCell_.end()) continue;
        for (const FormulaLocation& f : found->second) {
          evaluateIfPending(f, EvaluationStage::above);
        }
      }
    }
    fillStartingDisplays();
    // Aggregates read their column values from this one snapshot, so what they collect does not
    // depend on which aggregate formulas have already run. It must be taken after the starting
    // displays are filled, or pending formulas would appear as their placeholder source text.
    aboveStageDisplays_ = cellDisplayTexts();

    for (const FormulaLocation& f : formulas_) evaluateIfPending(f, EvaluationStage::aggregate);
    // Copied: setting a display never adds participants, but keep the loop independent of it.
    const std::vector<FormulaLocation> circular(circularParticipants_.begin(),
                                                circularParticipants_.end());
    // This also overwrites results that were already complete: a formula can finish with a value
    // and be drawn into a cycle later, when another aggregate formula turns out to read its cell.
    for (const FormulaLocation& f : circular) setFormulaDisplay(std::string(circularDisplay), f);
    fillStartingDisplays();

    TableFormulaEvaluator::Projection projection;
    projection.rows.reserve(matrix_.size());
    for (size_t r = 0; r < matrix_.size(); ++r) {
      std::vector<TableFormulaEvaluator::CellProjection> cells;
      cells.reserve(matrix_[r].size());
      for (size_t c = 0; c < matrix_[r].size(); ++c) {
        cells.push_back({.displayText = TableFormulaEvaluator::joinedDisplayText(
                             matrix_[r][c], formulaDisplays_[r][c]),
                         .formulaDisplays = formulaDisplays_[r][c]});
      }
      if (r == 0) {
        projection.headers = std::move(cells);
      } else {
        projection.rows.push_back(std::move(cells));
      }
    }
    return projection;
  }

 private:
  // A formula starts out showing its standalone display until the table evaluation completes
  // it. That display is costly, so it is rendered only where it can still be seen: for the
  // formulas not completed when a snapshot or the projection is taken.
  void fillStartingDisplay(const FormulaLocation& f) {
    // The first set keeps a finished result from being replaced by the standalone display, the
    // second keeps the costly rendering from running again at each of the three calls in evaluate.
    if (completed_.contains(f) || startingDisplayFilled_.contains(f)) return;
    formulaDisplays_[static_cast<size_t>(f.cell.matrixRow)][static_cast<size_t>(f.cell.column)]
                    [static_cast<size_t>(f.formulaIndex)] = owner_.aloneDisplay(f.expression);
    startingDisplayFilled_.insert(f);
  }

  void fillStartingDisplays() {
    for (const FormulaLocation& f : formulas_) fillStartingDisplay(f);
  }

  // Entry point for a formula at the top level of a pass. An above deferral needs no record,
  // because a formula missing from completed_ is tried again by the next pass. An aggregate
  // deferral is recorded, since aggregateFormulasIn relies on it.
  void evaluateIfPending(const FormulaLocation& f, EvaluationStage stage) {
    if (completed_.contains(f)) return;
    const Outcome outcome = evaluateFormula(f, stage);
    if (!outcome) return;
    if (*outcome == deferredAggregateMarker) {
      aggregateFormulas_.insert(f);
    } else if (*outcome != deferredAboveMarker) {
      setFormulaDisplay("(" + *outcome + ")", f);
    }
  }

  // Returns no value once f has a final display, even if that display is an error. A returned
  // message means f is not completed by this call: it was deferred, is already being evaluated
  // further up, or lies too deep.
  Outcome evaluateFormula(const FormulaLocation& f, EvaluationStage stage) {
    if (completed_.contains(f)) return std::nullopt;
    if (circularParticipants_.contains(f)) {
      setFormulaDisplay(std::string(circularDisplay), f);
      return std::nullopt;
    }
    if (const auto onStack = stackIndices_.find(f); onStack != stackIndices_.end()) {
      // Only the part of the stack from f onwards forms the cycle. With A reading B, B reading C
      // and C reading B, the stack is A, B, C and f is B at index 1, so B and C are marked while A
      // merely reads a circular cell.
      markCircular(std::vector<FormulaLocation>(
          evaluationStack_.begin() + static_cast<std::ptrdiff_t>(onStack->second),
          evaluationStack_.end()));
      return std::string(TableFormulaEvaluator::circularError);
    }
    // Each formula reading another formula's cell recurses; a long chain of rows must not
    // exhaust the thread's stack.
    if (evaluationStack_.size() >= TableFormulaEvaluator::maximumEvaluationDepth) {
      // f itself stays pending and gets its own turn later from the top level. The formula that
      // was reading it completes with this message as its error.
      return std::string(tooDeepMessage);
    }
    // The index is taken before the push, so it equals the position f is about to occupy. Both
    // structures must change together, because the cycle check turns this index into an iterator
    // of the stack.
    stackIndices_[f] = evaluationStack_.size();
    evaluationStack_.push_back(f);
    // The lambda limits the frame to the evaluation itself, so the reader's frame is current again
    // before the result is handled. The frame keeps a pointer to f, which is valid because f
    // outlives this call.
    const MathEvaluator::Result result = [&] {
      const FrameScope frame(*this, {.formula = &f, .stage = stage, .rowOverride = std::nullopt});
      return evaluator_.evaluate(f.expression, &contextFor(stage));
    }();
    const auto pop = [&] {
      evaluationStack_.pop_back();
      stackIndices_.erase(f);
    };
    // Only the two deferrals leave f pending. Any other error is a final result and becomes the
    // display below.
    if (const auto* error = std::get_if<MathEvaluator::Result::Error>(&result.kind)) {
      if (error->message == deferredAboveMarker) {
        pop();
        return error->message;
      }
      if (error->message == deferredAggregateMarker) {
        aggregateFormulas_.insert(f);
        pop();
        return error->message;
      }
    }
    // Being part of a cycle outweighs the computed result, because f may have been marked while
    // its own expression was being evaluated.
    setFormulaDisplay(circularParticipants_.contains(f)
                          ? std::string(circularDisplay)
                          : TableFormulaEvaluator::tableDisplay(result),
                      f);
    pop();
    return std::nullopt;
  }

  // The single place where a formula becomes complete. The cell's cached text is dropped because
  // it was joined from the previous display, and a later read has to join it anew.
  void setFormulaDisplay(std::string text, const FormulaLocation& f) {
    const auto r = static_cast<size_t>(f.cell.matrixRow);
    const auto c = static_cast<size_t>(f.cell.column);
    // Recognised by its text, so a formula that comes to this display without being marked as a
    // participant also makes its cell circular for readers.
    if (text == circularDisplay) circularResultCells_.insert(f.cell);
    formulaDisplays_[r][c][static_cast<size_t>(f.formulaIndex)] = std::move(text);
    completed_.insert(f);
    cache_.erase(f.cell);
  }

  template <class Range>
  void markCircular(const Range& locations) {
    // Marks formulas and cells but sets no display. The formulas under evaluation get theirs when
    // they unwind, the others in the final loop of evaluate.
    for (const FormulaLocation& f : locations) {
      circularParticipants_.insert(f);
      circularResultCells_.insert(f.cell);
    }
  }

  // What the resolvers of the shared contexts answer for: the formula under evaluation, its
  // pass and the row its names read (another row for a conditional aggregate's condition).
  struct Frame {
    const FormulaLocation* formula = nullptr;
    EvaluationStage stage = EvaluationStage::row;
    std::optional<int64_t> rowOverride;
  };

  // Makes `frame` current for its lifetime. A formula that reads another formula's cell
  // evaluates it inside its own evaluation: the reader's frame comes back when that ends.
  class FrameScope {
   public:
    // saved_ is initialised from the current frame before the body replaces it. Scopes must end in
    // the reverse of the order they began, which their use as local variables guarantees.
    FrameScope(EvaluationState& state, Frame frame) : state_(state), saved_(state.frame_) {
      state_.frame_ = frame;
    }
    ~FrameScope() { state_.frame_ = saved_; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

   private:
    EvaluationState& state_;
    Frame saved_;
  };

  // One context per pass, built on first use: its resolvers read the current frame when they
  // are called (each takes what it needs before it can recurse into another formula).
  const MathContext& contextFor(EvaluationStage stage) {
    // Each slot is filled once and then left alone, so the returned reference stays usable through
    // nested evaluations. The resolvers capture `this`, so the state must not be copied or moved
    // once a context exists.
    std::optional<MathContext>& slot = contexts_[static_cast<size_t>(stage)];
    if (!slot) slot.emplace(makeContext(stage));
    return *slot;
  }

  MathContext makeContext(EvaluationStage stage) {
    static const std::unordered_set<std::string> contextNames = [] {
      std::unordered_set<std::string> names;
      for (const std::string& name : TableFormulaEvaluator::contextFunctionNames()) {
        names.insert(lowerMathName(name));
      }
      return names;
    }();
    MathContext::ConditionalAggregateResolver conditional;
    if (stage == EvaluationStage::aggregate) {
      conditional = [this](std::string_view name, const MathContext::ConditionalAggregateCall& call)
          -> MathResult<std::optional<Value>> {
        auto value = evaluateConditionalAggregate(name, call, *frame_.formula);
        if (!value) return kf::unexpected(value.error());
        return std::optional<Value>(std::move(*value));
      };
    } else {
      // Before the aggregate pass a conditional aggregate defers without looking at its arguments,
      // so a mistake in them shows up only in the last pass.
      conditional =
          [](std::string_view,
             const MathContext::ConditionalAggregateCall&) -> MathResult<std::optional<Value>> {
        return mathError(std::string(deferredAggregateMarker));
      };
    }
    return MathContext(
        [this](std::string_view name, const MathContext::IdentifierPosition& position)
            -> MathResult<std::optional<Value>> {
          const Frame frame = frame_;
          auto value = resolveTableIdentifier(name, position, *frame.formula, frame.stage,
                                              frame.rowOverride);
          if (!value) return kf::unexpected(value.error());
          return std::optional<Value>(std::move(*value));
        },
        [this](const MathContext::KeyedIdentifierReference& reference,
               const MathContext::IdentifierPosition&) -> MathResult<std::optional<Value>> {
          const Frame frame = frame_;
          auto value = resolveKeyedReference(reference, *frame.formula, frame.stage);
          if (!value) return kf::unexpected(value.error());
          return std::optional<Value>(std::move(*value));
        },
        contextNames,
        [this](std::string_view name, const std::vector<Value>& arguments) {
          const Frame frame = frame_;
          return resolveContextFunction(name, arguments, *frame.formula, frame.stage);
        },
        std::move(conditional));
  }

  // A bare column name means one cell of the current row; the same name in a non-value position
  // means the whole column. With name `Price` in row 2, `Price * 2` reads a single cell, while an
  // aggregate over `Price` gets a series.
  MathResult<Value> resolveTableIdentifier(std::string_view name,
                                           const MathContext::IdentifierPosition& position,
                                           const FormulaLocation& f, EvaluationStage stage,
                                           std::optional<int64_t> rowOverride) {
    if (!position.isValue()) {
      if (stage != EvaluationStage::aggregate)
        return mathError(std::string(deferredAggregateMarker));
      // running() needs the column cut off at the formula's row, and by the time the function is
      // called it sees just the finished series. The cut therefore has to happen here, while the
      // name is being resolved.
      if (TableFormulaEvaluator::normalizedColumnName(position.function) == "running") {
        return runningColumnValues(name, f);
      }
      return columnValues(name, f);
    }
    const int64_t r = rowOverride.value_or(f.cell.matrixRow);
    // A header formula has no row of its own to read from, so a column name means nothing there.
    if (r < 1) return mathError(std::string(TableFormulaEvaluator::unknownColumnError));
    const auto c = columnLookup_.resolve(name);
    if (!c) return kf::unexpected(c.error());
    const CellCoordinate target{r, *c};
    if (target == f.cell) {
      markCircular(std::vector<FormulaLocation>{f});
      return mathError(std::string(TableFormulaEvaluator::circularError));
    }
    if (stage == EvaluationStage::aggregate) {
      // In the last pass a formula may not read a cell whose formula also waited for this pass. If
      // D reads C and C holds a column sum, both C and D end as circular, whichever of them ran
      // first.
      std::vector<FormulaLocation> waiting =
          aggregateFormulasIn([&](const CellCoordinate& cell) { return cell == target; }, f);
      if (!waiting.empty()) return circularWith(std::move(waiting), f);
    }
    return cellValue(target, f, stage);
  }

  // Marks the formulas in the way together with f. An empty list is allowed and marks f alone,
  // which runningColumnValues uses for a formula reading its own column.
  MathResult<Value> circularWith(std::vector<FormulaLocation> locations, const FormulaLocation& f) {
    locations.push_back(f);
    markCircular(locations);
    return mathError(std::string(TableFormulaEvaluator::circularError));
  }

  // The formulas that waited for the aggregate pass in the cells `where` accepts, f left out.
  template <class Predicate>
  std::vector<FormulaLocation> aggregateFormulasIn(const Predicate& where,
                                                   const FormulaLocation& f) const {
    std::vector<FormulaLocation> found;
    // This set only grows, so a formula that has already completed in the aggregate pass still
    // counts. That keeps the outcome independent of evaluation order.
    for (const FormulaLocation& g : aggregateFormulas_) {
      if (where(g.cell) && !(g == f)) found.push_back(g);
    }
    return found;
  }

  // Reads another cell as a value, evaluating its formulas first if needed. Deferrals and errors
  // from those formulas pass through unchanged, so the reader is deferred along with the cell it
  // depends on.
  MathResult<Value> cellValue(const CellCoordinate& cell, const FormulaLocation& f,
                              EvaluationStage stage) {
    if (cell == f.cell) {
      markCircular(std::vector<FormulaLocation>{f});
      return mathError(std::string(TableFormulaEvaluator::circularError));
    }
    const auto text = cellDisplayText(cell, stage);
    if (!text) return kf::unexpected(text.error());
    // Checked before parsing, because the circular display would otherwise be reported as a cell
    // that is not a number.
    if (circularResultCells_.contains(cell)) {
      return mathError(std::string(TableFormulaEvaluator::circularError));
    }
    const std::optional<Value>& value = literalValue(*text);
    if (!value) return mathError(std::string(TableFormulaEvaluator::notANumberError));
    return *value;
  }

  // A cell's text as a value: a date where it has the ISO shape, else a literal; none when it
  // reads as neither. Memoised by text: a table repeats its texts (prices, quantities, units)
  // and every formula reading a cell would otherwise parse it again.
  const std::optional<Value>& literalValue(const std::string& text) {
    if (const auto found = literals_.find(text); found != literals_.end()) return found->second;
    std::optional<Value> value;
    // Text with the ISO shape is never tried as a literal. If it yields no date it stays without a
    // value, and that result is memoised too.
    if (FormulaDate::hasISO8601Shape(text)) {
      if (const auto date = FormulaDate::fromIso8601(text)) value = Value::date(*date);
    } else if (auto literal = ExpressionParser::parseLiteral(text, evaluator_.inputConvention())) {
      value = std::move(*literal);
    }
    // The returned reference survives later insertions, because an unordered_map keeps its
    // elements in place when it rehashes.
    return literals_.emplace(text, std::move(value)).first->second;
  }

  // Gives the final text of a cell, evaluating its pending formulas in the given stage. The text
  // is cached only when none of them reported an error or a deferral, so a cell that fails now is
  // worked out again on the next read.
  MathResult<std::string> cellDisplayText(const CellCoordinate& cell, EvaluationStage stage) {
    if (const auto cached = cache_.find(cell); cached != cache_.end()) {
      return cached->second;
    }
    const auto r = static_cast<size_t>(cell.matrixRow);
    const auto c = static_cast<size_t>(cell.column);
    // Short rows make this reachable: a column can exist in the header while the row has no such
    // cell.
    if (cell.matrixRow < 0 || cell.column < 0 || r >= matrix_.size() || c >= matrix_[r].size()) {
      return mathError(std::string(TableFormulaEvaluator::notANumberError));
    }
    std::optional<std::string> error;
    std::optional<std::string> deferral;
    if (const auto found = formulasByCell_.find(cell); found != formulasByCell_.end()) {
      // Copied: evaluation may grow the map's buckets, never this list, but stay safe.
      const std::vector<FormulaLocation> cellFormulas = found->second;
      for (const FormulaLocation& g : cellFormulas) {
        const Outcome outcome = evaluateFormula(g, stage);
        // A formula that completed with an error arrives here as well. Its text, such as "(unknown
        // column)", becomes part of the cell, and cellValue then rejects it as not a number.
        if (!outcome) continue;
        if (*outcome == deferredAggregateMarker) {
          aggregateFormulas_.insert(g);
          deferral = *outcome;
        } else if (*outcome == deferredAboveMarker) {
          // An aggregate deferral takes precedence, since waiting for the above pass alone would
          // not be enough. A real error outweighs both, and all formulas of the cell are tried
          // before the choice is made.
          if (!deferral) deferral = *outcome;
        } else {
          error = *outcome;
        }
      }
    }
    if (error) return mathError(std::move(*error));
    if (deferral) return mathError(std::move(*deferral));
    if (const auto found = formulasByCell_.find(cell); found != formulasByCell_.end()) {
      for (const FormulaLocation& g : found->second) fillStartingDisplay(g);
    }
    std::string text =
        TableFormulaEvaluator::joinedDisplayText(matrix_[r][c], formulaDisplays_[r][c]);
    cache_[cell] = text;
    if (observer_) observer_(cell.matrixRow, cell.column);
    return text;
  }

  [[nodiscard]] Displays cellDisplayTexts() const {
    Displays texts(matrix_.size());
    for (size_t r = 0; r < matrix_.size(); ++r) {
      for (size_t c = 0; c < matrix_[r].size(); ++c) {
        texts[r].push_back(
            TableFormulaEvaluator::joinedDisplayText(matrix_[r][c], formulaDisplays_[r][c]));
      }
    }
    return texts;
  }

  [[nodiscard]] const Displays& snapshot() const {
    // Column series are read in the aggregate pass only, after the above pass's snapshot.
    if (aboveStageDisplays_) return *aboveStageDisplays_;
    if (!baselineDisplays_) {
      // Every formula still shows its standalone display here.
      Displays texts(matrix_.size());
      for (size_t r = 0; r < matrix_.size(); ++r) {
        for (size_t c = 0; c < matrix_[r].size(); ++c) {
          std::vector<std::string> displays;
          for (const Cell::Segment& segment : matrix_[r][c].segments) {
            if (segment.kind == Cell::Segment::Kind::formula) {
              displays.push_back(owner_.aloneDisplay(segment.text));
            }
          }
          texts[r].push_back(TableFormulaEvaluator::joinedDisplayText(matrix_[r][c], displays));
        }
      }
      baselineDisplays_ = std::move(texts);
    }
    return *baselineDisplays_;
  }

  [[nodiscard]] std::optional<Value> seriesElement(const std::string& text) {
    return literalValue(text);
  }

  // At least 0, because evaluateIfNeeded always puts the header row into the matrix. With a header
  // alone it is 0 and the loops from row 1 do nothing.
  [[nodiscard]] int64_t lastRow() const { return static_cast<int64_t>(matrix_.size()) - 1; }
  [[nodiscard]] bool hasCell(int64_t r, int64_t c) const {
    return r >= 0 && r < static_cast<int64_t>(matrix_.size()) && c >= 0 &&
           c < static_cast<int64_t>(matrix_[static_cast<size_t>(r)].size());
  }
  // The snapshot text of an existing cell.
  [[nodiscard]] const std::string& snapshotText(int64_t r, int64_t c) const {
    return snapshot()[static_cast<size_t>(r)][static_cast<size_t>(c)];
  }

  // Collects the body values of a column for an aggregate, leaving out the formula's own cell so
  // that a total can stand in the column it adds up. With 3 and 4 in rows 1 and 2 and the sum in
  // row 3, the series is 3, 4.
  MathResult<Value> columnValues(std::string_view name, const FormulaLocation& f) {
    const auto c = columnLookup_.resolve(name);
    if (!c) return kf::unexpected(c.error());
    std::vector<FormulaLocation> waiting = aggregateFormulasIn(
        [&](const CellCoordinate& cell) {
          return cell.matrixRow >= 1 && cell.column == *c && !(cell == f.cell);
        },
        f);
    if (!waiting.empty()) return circularWith(std::move(waiting), f);
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(lastRow()));
    for (int64_t r = 1; r <= lastRow(); ++r) {
      if (CellCoordinate{r, *c} == f.cell || !hasCell(r, *c)) continue;
      // Empty cells, plain words and error texts have no value and are left out of the series
      // instead of failing the aggregate.
      if (auto element = seriesElement(snapshotText(r, *c))) values.push_back(std::move(*element));
    }
    return Value::series(std::move(values));
  }

  // Like columnValues but ending at the formula's row, which is included: with 5, 7, 9, 2 in the
  // column, a formula in row 3 gets 5, 7, 9, and running() makes that 21.
  MathResult<Value> runningColumnValues(std::string_view name, const FormulaLocation& f) {
    const int64_t row = f.cell.matrixRow;
    if (row < 1) return mathError("Unknown function: running");
    const auto c = columnLookup_.resolve(name);
    if (!c) return kf::unexpected(c.error());
    const bool ownColumn = *c == f.cell.column;
    std::vector<FormulaLocation> waiting = aggregateFormulasIn(
        [&](const CellCoordinate& cell) {
          return cell.column == *c && cell.matrixRow >= 1 && cell.matrixRow <= row &&
                 !(ownColumn && cell.matrixRow == row);
        },
        f);
    // Because the current row belongs to the range, a formula in the same column would need its
    // own result. It is circular even when nothing else in the column is waiting.
    if (ownColumn || !waiting.empty()) return circularWith(std::move(waiting), f);
    std::vector<Value> values;
    for (int64_t r = 1; r <= row; ++r) {
      if (!hasCell(r, *c)) continue;
      if (auto element = seriesElement(snapshotText(r, *c))) values.push_back(std::move(*element));
    }
    return Value::series(std::move(values));
  }

  // An empty optional means the name is not handled here. The names tested must match
  // contextFunctionNames, which tells the context which functions to route to this method.
  MathResult<std::optional<Value>> resolveContextFunction(std::string_view typed,
                                                          const std::vector<Value>& arguments,
                                                          const FormulaLocation& f,
                                                          EvaluationStage stage) {
    const std::string name = lowerMathName(typed);
    const auto count = static_cast<int64_t>(arguments.size());
    if (name == "above") {
      if (count != 0) return mathError(MathFunctions::arityMessage("above", 0, 0, count));
      auto value = valueAbove(f, stage);
      if (!value) return kf::unexpected(value.error());
      return std::optional<Value>(std::move(*value));
    }
    if (name == "running") {
      if (count != 1) return mathError(MathFunctions::arityMessage("running", 1, 1, count));
      // The series was already cut at the current row when the argument was resolved, so all that
      // remains is to sum it. A plain number as argument is refused.
      if (!arguments.front().ifSeries()) return mathError("running() requires a column reference");
      const MathFunction* sum = MathFunctions::lookup(std::string_view("sum"));
      if (sum == nullptr) return std::optional<Value>();
      auto value = MathFunctions::apply(*sum, arguments, evaluator_.formulaClock());
      if (!value) return kf::unexpected(value.error());
      return std::optional<Value>(std::move(*value));
    }
    if (name == "sequential") {
      if (count != 0) return mathError(MathFunctions::arityMessage("sequential", 0, 0, count));
      if (f.cell.matrixRow < 1) return mathError("Unknown function: sequential");
      // Body rows start at matrix row 1, so the first row below the header gives 1.
      return std::optional<Value>(Value::scalar(static_cast<double>(f.cell.matrixRow)));
    }
    return std::optional<Value>();
  }

  MathResult<Value> valueAbove(const FormulaLocation& f, EvaluationStage stage) {
    // The row pass defers before any other check, so a misplaced above() in the header or in the
    // first body row reports its error in the second pass.
    if (stage == EvaluationStage::row) return mathError(std::string(deferredAboveMarker));
    if (f.cell.matrixRow < 1) return mathError("Unknown function: above");
    if (f.cell.matrixRow == 1)
      return mathError(std::string(TableFormulaEvaluator::noCellAboveError));
    return cellValue({f.cell.matrixRow - 1, f.cell.column}, f, stage);
  }

  // Tests the condition once for each other body row and aggregates the rows where it holds. The
  // formula's own row is skipped, so the condition never has to read the formula's own cell.
  MathResult<Value> evaluateConditionalAggregate(std::string_view name,
                                                 const MathContext::ConditionalAggregateCall& call,
                                                 const FormulaLocation& f) {
    const int64_t row = f.cell.matrixRow;
    if (row < 1) return mathError("Unknown function: " + std::string(name));
    const MathFunction* function = MathFunctions::lookup(name);
    const auto failed = [] { return mathError("Conditional aggregate evaluation failed"); };
    if (function == nullptr ||
        function->argumentShape.shape != FunctionArgumentShape::Case::conditionalAggregate) {
      return failed();
    }
    const bool isCount =
        function->argumentShape.conditionalKind == ConditionalAggregateKind::countif;
    // Fails when the two agree: countif takes no value column, and the other kinds require one.
    if (isCount == call.valueColumn.has_value()) return failed();
    std::optional<int64_t> valueColumn;
    if (call.valueColumn) {
      const auto c = columnLookup_.resolve(*call.valueColumn);
      if (!c) return kf::unexpected(c.error());
      valueColumn = *c;
      std::vector<FormulaLocation> waiting = aggregateFormulasIn(
          [&](const CellCoordinate& cell) {
            return cell.column == *c && cell.matrixRow >= 1 && cell.matrixRow != row;
          },
          f);
      if (!waiting.empty()) return circularWith(std::move(waiting), f);
    }
    int64_t matches = 0;
    std::vector<Value> values;
    for (int64_t r = 1; r <= lastRow(); ++r) {
      if (r == row) continue;
      // With rowOverride set, column names inside the condition read row r, while f remains the
      // formula charged with any cycle. The scope ends with each iteration, so the override cannot
      // leak into the rest of the expression.
      const FrameScope frame(
          *this, {.formula = &f, .stage = EvaluationStage::aggregate, .rowOverride = r});
      const MathContext& context = contextFor(EvaluationStage::aggregate);
      const auto holds = ExpressionParser::evaluateCondition(
          call.predicateSource, context, evaluator_.inputConvention(), evaluator_.formulaClock());
      // One row whose condition cannot be evaluated fails the whole aggregate; it is not treated
      // as a row that does not match.
      if (!holds) return kf::unexpected(holds.error());
      if (!*holds) continue;
      // Counted whether or not the value cell is numeric. If three rows match with the values 10,
      // n/a and 30, countif gives 3 while sumif adds up to 40.
      ++matches;
      if (valueColumn && hasCell(r, *valueColumn)) {
        // The value comes from the snapshot, whereas the condition reads cells through cellValue
        // and can trigger their evaluation.
        if (auto element = seriesElement(snapshotText(r, *valueColumn))) {
          values.push_back(std::move(*element));
        }
      }
    }
    if (isCount) return Value::scalar(static_cast<double>(matches));
    std::string aggregate(rawValue(function->argumentShape.conditionalKind));
    aggregate.resize(aggregate.size() - 2);  // "sumif" → "sum"
    const MathFunction* target = MathFunctions::lookup(std::string_view(aggregate));
    if (target == nullptr) return failed();
    return MathFunctions::apply(*target, {Value::series(std::move(values))},
                                evaluator_.formulaClock());
  }

  MathResult<Value> resolveKeyedReference(const MathContext::KeyedIdentifierReference& reference,
                                          const FormulaLocation& f, EvaluationStage stage) {
    const auto v = columnLookup_.resolve(reference.valueColumn);
    if (!v) return kf::unexpected(v.error());
    // Without a key column the row names are looked up in the first column.
    int64_t k = 0;
    if (reference.keyColumn) {
      const auto key = columnLookup_.resolve(*reference.keyColumn);
      if (!key) return kf::unexpected(key.error());
      k = *key;
    }
    // Fails with a deferral when a key cell is not ready in this pass, which makes the whole
    // reference wait.
    const auto lookup = rowLookup(k, stage);
    if (!lookup) return kf::unexpected(lookup.error());
    const std::string q = TableFormulaEvaluator::normalizedColumnName(reference.rowKey);
    if (const auto found = (*lookup)->rows.find(q); found != (*lookup)->rows.end()) {
      return cellValue({found->second, *v}, f, stage);
    }
    if ((*lookup)->ambiguous.contains(q)) {
      return mathError(std::string(TableFormulaEvaluator::ambiguousRowError));
    }
    return mathError(appendingSuggestion(std::string(TableFormulaEvaluator::unknownRowError),
                                         reference.rowKey, (*lookup)->candidateNames));
  }

  // Builds the index from all body rows of the key column, evaluating formulas there. It is stored
  // only when every key cell could be read, so a deferral leaves nothing partial behind and the
  // next pass starts afresh. A formula in the key column that looks up by that same column meets
  // itself on the stack and ends as circular.
  MathResult<const RowLookup*> rowLookup(int64_t keyColumn, EvaluationStage stage) {
    if (const auto cached = rowLookups_.find(keyColumn); cached != rowLookups_.end()) {
      return &cached->second;
    }
    RowLookup lookup;
    for (int64_t r = 1; r <= lastRow(); ++r) {
      if (!hasCell(r, keyColumn)) continue;
      const auto text = cellDisplayText({r, keyColumn}, stage);
      if (!text) return kf::unexpected(text.error());
      const std::string q = TableFormulaEvaluator::normalizedColumnName(*text);
      if (q.empty()) continue;
      lookup.candidateNames.push_back(*text);
      // The second occurrence of a name moves it from rows to ambiguous. A third one finds it
      // absent from rows but present in ambiguous, so it is not entered again as if it were
      // unique.
      if (const auto found = lookup.rows.find(q); found != lookup.rows.end()) {
        lookup.rows.erase(found);
        lookup.ambiguous.insert(q);
      } else if (!lookup.ambiguous.contains(q)) {
        lookup.rows.emplace(q, r);
      }
    }
    // The pointer stays valid while further key columns are added, because the map does not move
    // its elements.
    return &(rowLookups_[keyColumn] = std::move(lookup));
  }

  std::vector<std::vector<Cell>> matrix_;
  ColumnLookup columnLookup_;
  // Held by reference, like observer_, so the evaluator must outlive this state. evaluateIfNeeded
  // ensures that by keeping the state local to its call.
  const TableFormulaEvaluator& owner_;
  MathEvaluator evaluator_;
  const TableFormulaEvaluator::MemoizationObserver& observer_;
  std::vector<FormulaLocation> formulas_;
  std::unordered_map<CellCoordinate, std::vector<FormulaLocation>, CoordinateHash> formulasByCell_;
  mutable std::optional<Displays> baselineDisplays_;
  std::vector<std::vector<std::vector<std::string>>> formulaDisplays_;
  // Joined text by cell. An entry is valid only while the displays of that cell's formulas stay as
  // they are, which is why setFormulaDisplay removes it.
  std::unordered_map<CellCoordinate, std::string, CoordinateHash> cache_;
  LocationSet completed_;
  LocationSet startingDisplayFilled_;
  std::optional<Displays> aboveStageDisplays_;
  // Every formula that was ever deferred to the aggregate pass, including those that got there by
  // reading such a formula. Entries are not removed on completion.
  LocationSet aggregateFormulas_;
  // Formulas that take part in a cycle and must show the circular display. circularResultCells_ is
  // kept by cell instead and tells readers to fail with the circular error.
  LocationSet circularParticipants_;
  std::unordered_set<CellCoordinate, CoordinateHash> circularResultCells_;
  std::vector<FormulaLocation> evaluationStack_;
  // Position of each formula in evaluationStack_, so that a cycle is noticed by lookup instead of
  // a scan of the stack.
  std::unordered_map<FormulaLocation, size_t, LocationHash> stackIndices_;
  std::unordered_map<int64_t, RowLookup> rowLookups_;
  std::unordered_map<std::string, std::optional<Value>> literals_;
  Frame frame_;
  std::array<std::optional<MathContext>, 3> contexts_;
};

}  // namespace

const std::vector<std::string>& TableFormulaEvaluator::contextFunctionNames() {
  static const std::vector<std::string> names = {"above", "running", "sequential"};
  return names;
}

const std::vector<std::string>& TableFormulaEvaluator::conditionalAggregateFunctionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> result;
    for (const ConditionalAggregateKind kind : allConditionalAggregateKinds) {
      result.emplace_back(rawValue(kind));
    }
    return result;
  }();
  return names;
}

// Display of a formula evaluated without the table, used wherever no table result is available.
std::string TableFormulaEvaluator::aloneDisplay(std::string_view expression) const {
  return KestrowRenderer::inlineMathText(expression, evaluator);
}

std::string TableFormulaEvaluator::tableDisplay(const MathEvaluator::Result& result) {
  using Result = MathEvaluator::Result;
  return std::visit(
      [](const auto& kind) -> std::string {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Result::Number>) {
          return MathEvaluator::format(kind.value, 6);
        } else if constexpr (std::is_same_v<Kind, Result::Quantity>) {
          return MathEvaluator::formatQuantity(kind.value, kind.unit);
        } else if constexpr (std::is_same_v<Kind, Result::Converted>) {
          return MathEvaluator::formatQuantity(kind.toValue, kind.toUnit);
        } else if constexpr (std::is_same_v<Kind, Result::Date>) {
          return kind.value.iso8601();
        } else {
          // To the expression evaluator an unresolved name is a variable, but inside a table it is
          // a column, so the message is reworded. Other errors keep their text in parentheses.
          if (kind.message.starts_with("Undefined variable:")) return "(unknown column)";
          return "(" + kind.message + ")";
        }
      },
      result.kind);
}

std::string TableFormulaEvaluator::joinedDisplayText(const Cell& cell,
                                                     const std::vector<std::string>& displays) {
  std::string text;
  size_t k = 0;
  for (const Cell::Segment& segment : cell.segments) {
    if (segment.kind == Cell::Segment::Kind::text) {
      text += segment.text;
    } else {
      // Missing displays add nothing, so a cell without formulas can be joined with an empty list.
      // The counter advances even then, to keep later formulas on their own slots.
      if (k < displays.size()) text += displays[k];
      ++k;
    }
  }
  return text;
}

std::string TableFormulaEvaluator::displayTextWithoutColumnReferences(const Cell& cell) const {
  std::vector<std::string> displays;
  for (const Cell::Segment& segment : cell.segments) {
    if (segment.kind == Cell::Segment::Kind::formula)
      displays.push_back(aloneDisplay(segment.text));
  }
  return joinedDisplayText(cell, displays);
}

// Returns no projection when no formula may refer to a column, which avoids building the
// evaluation state. The header cells become matrix row 0, so body row i is matrix row i + 1
// throughout the evaluation.
std::optional<TableFormulaEvaluator::Projection> TableFormulaEvaluator::evaluateIfNeeded(
    const std::vector<std::string>& headerNames, const std::vector<Cell>& headerCells,
    const std::vector<std::vector<Cell>>& rows) const {
  std::vector<std::vector<Cell>> matrix;
  matrix.reserve(rows.size() + 1);
  matrix.push_back(headerCells);
  matrix.insert(matrix.end(), rows.begin(), rows.end());
  bool mayReference = false;
  std::vector<std::vector<std::vector<std::string>>> displays(matrix.size());
  for (size_t r = 0; r < matrix.size(); ++r) {
    for (const Cell& cell : matrix[r]) {
      std::vector<std::string> cellDisplays;
      for (const Cell::Segment& segment : cell.segments) {
        if (segment.kind != Cell::Segment::Kind::formula) continue;
        // Once one reference is found the test is skipped, but the loop goes on, because every
        // formula still needs its slot in displays.
        mayReference = mayReference || expressionMayReferenceColumn(segment.text);
        // The source text is a cheap placeholder that gives the slot its place; rendering real
        // displays here would waste work on formulas that the table is about to complete.
        cellDisplays.push_back(segment.text);
      }
      displays[r].push_back(std::move(cellDisplays));
    }
  }
  if (!mayReference) return std::nullopt;
  EvaluationState state(std::move(matrix), headerNames, std::move(displays), *this,
                        onCellMemoizationForTesting);
  return state.evaluate();
}

}  // namespace kestrow::math
