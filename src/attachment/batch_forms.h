// How a batch goes to the database in each form (BatchForm,
// database_products.h): one row a form, with its names query, its INSERT
// and the size of their shares. Whatever differs between the forms is read
// from the row; the table has a row for every form, in the order of the
// forms, or the program does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "attachment/attachment_request.h"
#include "attachment/batch_statements.h"
#include "attachment/composed_statement.h"
#include "database/database_products.h"

namespace vardocket {

using RequestShare = std::span<const AttachmentRequest* const>;

struct BatchFormRow {
  BatchForm form;
  // The FILE_NAME of every row naming one of a share's files, for shares of
  // at most `namesPerQuery` names.
  ComposedStatement (*namesQuery)(RequestShare share);
  std::size_t namesPerQuery;
  // The INSERT of a share's rows as one statement; or, where `insert` is
  // null, the single INSERT run once for an array of rows.
  ComposedStatement (*insert)(RequestShare share);
  ComposedRows (*insertRows)(RequestShare share);
  // How many of the rows still to insert, from the first, the next INSERT
  // takes (at least one of a share that is not empty).
  std::size_t (*insertShare)(RequestShare rest);
  // Whether the form's statements have one text whatever the number of
  // rows, so that every one is kept prepared. Otherwise only full shares
  // are: a shorter one, whose length varies from batch to batch, would hold
  // a prepared statement of its own for each length until the end of a run.
  bool oneText;
  // Whether every database takes the form: the one a batch falls back to
  // where the product's own form is refused.
  bool plain;
};

// The share of a names query of the multi-row form, and of the INSERT of it.
inline constexpr std::size_t kNamesPerQuery = 100;
inline constexpr std::size_t kRowsPerInsert = 150;

// The form every database takes.
inline constexpr BatchForm kPlainBatchForm = BatchForm::kMultiRow;

// The row of `form`. REQUIRES: form != BatchForm::kCount.
const BatchFormRow& BatchFormRowOf(BatchForm form);

}  // namespace vardocket
