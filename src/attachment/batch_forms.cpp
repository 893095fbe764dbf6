#include "attachment/batch_forms.h"

#include <algorithm>

namespace vardocket {
namespace {

// Shares small enough for every driver's limit on placeholders in one
// statement (999 in older SQLite builds): a name each in the query, six
// values a row in the INSERT. The other forms take the names as one value:
// one query for a whole batch, planned at a fraction of the cost of a list
// of placeholders, whose planning took more time than its look-ups.
constexpr std::size_t kNamesPerValue = 5000;
// Rows bound as arrays take, for each text column, a slot as wide as the
// column's longest value in each row: a share holds no more rows than keep
// those slots within this size.
constexpr std::size_t kRowArrayBytes = 8 * 1024 * 1024;

std::size_t MultiRowShare(RequestShare rest) { return std::min(kRowsPerInsert, rest.size()); }
std::size_t WholeBatch(RequestShare rest) { return rest.size(); }
std::size_t RowArrayShare(RequestShare rest) { return InsertRowsShareSize(rest, kRowArrayBytes); }

constexpr std::array<BatchFormRow, static_cast<std::size_t>(BatchForm::kCount)> kForms = {{
    {BatchForm::kMultiRow, &ComposeRegisteredNamesQuery, kNamesPerQuery, &ComposeInsertStatement, nullptr,
     &MultiRowShare, false, true},
    {BatchForm::kArrays, &ComposeRegisteredNamesArrayQuery, kNamesPerValue, &ComposeArrayInsertStatement, nullptr,
     &WholeBatch, true, false},
    {BatchForm::kJson, &ComposeJsonRegisteredNamesQuery, kNamesPerValue, &ComposeJsonInsertStatement, nullptr,
     &WholeBatch, true, false},
    {BatchForm::kJsonEach, &ComposeJsonEachRegisteredNamesQuery, kNamesPerValue, &ComposeJsonEachInsertStatement,
     nullptr, &WholeBatch, true, false},
    {BatchForm::kRowArrays, &ComposeJsonRegisteredNamesQuery, kNamesPerValue, nullptr, &ComposeInsertRows,
     &RowArrayShare, true, false},
}};

// A form without its row leaves a row of kMultiRow behind it, out of order.
// (Whether a function's address is null is no constant where the program is
// built with sanitizers.)
constexpr bool EveryFormHasItsRow() {
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    if (kForms[i].form != static_cast<BatchForm>(i) || kForms[i].plain != (kForms[i].form == kPlainBatchForm)) {
      return false;
    }
  }
  return true;
}
static_assert(EveryFormHasItsRow(), "each BatchForm needs its row, in the order of the enum");

}  // namespace

const BatchFormRow& BatchFormRowOf(BatchForm form) { return kForms[static_cast<std::size_t>(form)]; }

}  // namespace vardocket
