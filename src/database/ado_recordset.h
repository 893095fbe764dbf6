// CADORecordset runs one row-returning query over the connection of a
// CADODatabase, tells how many rows came back and reads their values. It
// holds its own reference to that connection. Open catches the component's
// errors and returns false, keeping nothing; counting, reading, state checks
// and closing let them through.
#pragma once

#include <memory>
#include <string>

#include "database/ado_component.h"

namespace vardocket {

class CADODatabase;

class CADORecordset {
 public:
  explicit CADORecordset(const CADODatabase& database);
  virtual ~CADORecordset();
  CADORecordset(const CADORecordset&) = delete;
  CADORecordset& operator=(const CADORecordset&) = delete;

  // Opens `text` as a query, `parameters` being the values of its `?`
  // placeholders; an empty text reruns the last query with its values.
  // `option` says what the text is: the tool always passes kQuery, and
  // every value is taken as that.
  static constexpr int kQuery = 1;
  bool Open(const std::string& text, int option, const StatementParameters& parameters = {});
  int GetRecordCount();
  // Walking the rows: the first row is current after Open.
  bool IsEOF();
  void MoveNext();
  // Column `index` (from 0) of the current row as text; false, with `value`
  // emptied, when it is NULL or has no text form.
  bool GetFieldValue(int index, std::string& value);
  bool IsOpen();
  void Close();

 private:
  std::shared_ptr<ado::Recordset> recordset;
  std::shared_ptr<ado::Connection> connection;
  std::string query;
  StatementParameters queryParameters;
};

}  // namespace vardocket
