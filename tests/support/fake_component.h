// A scripted data-access component for tests of call sequences and of error
// paths that no real server produces on demand. While a FakeComponent exists
// it is the component that CADODatabase and CADORecordset use; construct it
// before them and let it go after them.
//
// Every call that reaches a Connection or Recordset object is recorded, in
// order, as a readable text:
//   methods with a text   "Connection.Open(DSN=x)", "Connection.Execute(DELETE ...)",
//                         "Recordset.Open(SELECT ...)"; the values of a statement's
//                         placeholders follow in order, texts quoted with ' doubled:
//                         "Recordset.Open(SELECT ... = ?) with ('it''s.pdf')",
//                         "Connection.Execute(DELETE ... = ? ...) with (1, 323, ...)"
//   other methods         "Connection.Close", "Connection.BeginTrans", "Connection.CommitTrans",
//                         "Connection.RollbackTrans", "Recordset.MoveFirst", "Recordset.MoveNext",
//                         "Recordset.Close", "Recordset.Collect(0)"
//   property reads        "Connection.State", "Recordset.State", "Recordset.RecordCount",
//                         "Recordset.EOF"
//   property writes       "Connection.ConnectionTimeout=15", "Connection.CommandTimeout=30",
//                         "Connection.CursorLocation=3", "Recordset.CursorType=3",
//                         "Recordset.CursorLocation=3", "Recordset.Sort=\"\""
// A call's name is its text up to "(" or "=" ("Connection.Open", "Recordset.Sort").
//
// What the objects answer comes from Script(): State follows Open and Close
// (Open sets it to 1 unless it throws; Close sets it to 0) and can be set at
// any time; a recordset walks `rows` rows (EOF is true once MoveNext has
// passed the last one; rowsOfNextOpens gives successive results their own
// counts). Errors are thrown from chosen calls with FailCall.
//
//   FakeComponent fake;
//   fake.Script().rows = 3;
//   fake.Script().recordCountKnown = false;  // RecordCount reads -1
//   fake.FailCall("Recordset.Close", _com_error(kE_FAIL));
//   ... use CADODatabase / CADORecordset ...
//   EXPECT_THAT(fake.CallsWithoutStateReads(), ElementsAre(...));
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/ado_component.h"
#include "database/com_error.h"

namespace vardocket::testing {

struct FakeScript {
  bool connectionCreationFails = false;  // CreateConnection gives an empty reference
  bool recordsetCreationFails = false;   // CreateRecordset gives an empty reference
  long connectionState = ado::adStateClosed;
  HRESULT openResult = kS_OK;  // what Connection.Open returns when it does not throw
  long recordsAffected = 0;    // what Connection.Execute reports
  long recordsetState = ado::adStateClosed;
  long rows = 0;                  // rows of every opened result
  // Rows of the next opened results, one entry taken by each Recordset.Open
  // (it then becomes `rows`); once empty, `rows` stays as it is.
  std::vector<long> rowsOfNextOpens;
  bool recordCountKnown = true;   // RecordCount reads `rows`, or -1 when false
  // Row N's value of every column, for Recordset.Collect; a row beyond the
  // list reads as NULL.
  std::vector<std::string> rowTexts;
  std::string dbmsName;  // what Connection.DbmsName answers
};

class FakeComponent final : public ado::Component {
 public:
  FakeComponent();
  ~FakeComponent() override;
  FakeComponent(const FakeComponent&) = delete;
  FakeComponent& operator=(const FakeComponent&) = delete;

  FakeScript& Script();

  // Throws `error` from the `nth` call named `name` (counted from 1 over the
  // whole test), or from every such call when `nth` is 0. A failing call is
  // recorded, and changes no state.
  void FailCall(const std::string& name, const _com_error& error, int nth = 0);

  // Every call so far, in order.
  std::vector<std::string> Calls() const;
  // Calls() without "Connection.State" and "Recordset.State", which the
  // database objects read before most of their actions.
  std::vector<std::string> CallsWithoutStateReads() const;
  void ClearCalls();

  std::shared_ptr<ado::Connection> CreateConnection() noexcept override;
  std::shared_ptr<ado::Recordset> CreateRecordset() noexcept override;

  struct State;

 private:
  // Shared with the objects created, so a late object never points at a gone fake.
  std::shared_ptr<State> state;
  ado::ScopedComponentOverride installation;
};

}  // namespace vardocket::testing
