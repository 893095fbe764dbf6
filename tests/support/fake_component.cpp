/*
 * Provides a scripted data-access component whose FakeConnection and FakeRecordset objects share
 * one State with the FakeComponent that made them. Every call on either object lands in one
 * ordered log, and all answers come from the shared FakeScript. Each overridden method calls
 * State::Record first, which counts the call by name and may throw a rule's error before the
 * method touches the script, so a failing call is logged but changes nothing. Recordset.Open takes
 * its row count from the script and rewinds a per-object position, which EOF, MoveNext and Collect
 * then read against rows and rowTexts.
 */
#include "support/fake_component.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <variant>

namespace vardocket::testing {

// One rule added by FailCall: name is compared with a call's name, the text before "(" or "=", and
// nth with that name's running count.
struct FailureRule {
  std::string name;
  _com_error error;
  int nth;  // 0: every call
};

// Owned jointly by the component and every object it created, so objects that outlive the
// component still write to a live log.
struct FakeComponent::State {
  FakeScript script;
  std::vector<std::string> calls;
  std::vector<FailureRule> failures;
  std::map<std::string, int> callCounts;

  // Records `call` and throws when a rule says so.
  void Record(std::string call) {
    // "Connection.Open(DSN=x)" gives "Connection.Open" and "Recordset.Sort=\"\"" gives
    // "Recordset.Sort"; with neither sign, find_first_of gives npos and substr keeps the whole
    // text, as in "Connection.Close".
    const std::string name = call.substr(0, call.find_first_of("(="));
    // The count rises and the call is logged before any throw, so failed calls still count: with
    // nth 2, the first call passes, the second throws and the third passes.
    const int count = ++callCounts[name];
    calls.push_back(std::move(call));
    // Rules are checked in the order FailCall added them, and the first match throws.
    for (const FailureRule& rule : failures) {
      if (rule.name == name && (rule.nth == 0 || rule.nth == count)) throw rule.error;
    }
  }
};

namespace {

// " with (1, 'a''b')" for the values of a call's placeholders, "" for none.
std::string DescribeParameters(const StatementParameters& parameters) {
  // Parameters {1, "it's.pdf"} give " with (1, 'it''s.pdf')"; integers are written bare and texts
  // quoted.
  if (parameters.empty()) return "";
  std::string text = " with (";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0) text += ", ";
    if (const auto* integer = std::get_if<std::int32_t>(&parameters[i])) {
      text += std::to_string(*integer);
    } else {
      text += '\'';
      for (char c : std::get<std::string>(parameters[i])) text += c == '\'' ? std::string("''") : std::string(1, c);
      text += '\'';
    }
  }
  return text + ")";
}

class FakeConnection final : public ado::Connection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeComponent::State> state) : state(std::move(state)) {}

  long GetState() override {
    state->Record("Connection.State");
    return state->script.connectionState;
  }
  std::string GetDbmsName() override {
    state->Record("Connection.DbmsName");
    return state->script.dbmsName;
  }
  void PutConnectionTimeout(long seconds) override {
    state->Record("Connection.ConnectionTimeout=" + std::to_string(seconds));
  }
  void PutCommandTimeout(long seconds) override {
    state->Record("Connection.CommandTimeout=" + std::to_string(seconds));
  }
  HRESULT Open(const std::string& connectionString, const std::string&, const std::string&, long) override {
    state->Record("Connection.Open(" + connectionString + ")");
    // The state becomes open before openResult is returned, so a failing HRESULT still leaves the
    // connection open; only a thrown rule leaves it as it was.
    state->script.connectionState = ado::adStateOpen;
    return state->script.openResult;
  }
  void Close() override {
    state->Record("Connection.Close");
    state->script.connectionState = ado::adStateClosed;
  }
  void PutCursorLocation(long location) override {
    state->Record("Connection.CursorLocation=" + std::to_string(location));
  }
  void Execute(const std::string& commandText, const StatementParameters& parameters, long& recordsAffected,
               long) override {
    state->Record("Connection.Execute(" + commandText + ")" + DescribeParameters(parameters));
    recordsAffected = state->script.recordsAffected;
  }
  void ExecuteRows(const std::string& commandText, std::span<const StatementParameters> rows,
                   long& recordsAffected) override {
    std::string described;
    // Each row adds its own " with (...)" with no separator, so two rows read " with (1) with
    // (2)".
    for (const StatementParameters& row : rows) described += DescribeParameters(row);
    state->Record("Connection.ExecuteRows(" + commandText + ")" + described);
    recordsAffected = state->script.recordsAffected;
  }
  void BeginTrans() override { state->Record("Connection.BeginTrans"); }
  void CommitTrans() override { state->Record("Connection.CommitTrans"); }
  void RollbackTrans() override { state->Record("Connection.RollbackTrans"); }

 private:
  std::shared_ptr<FakeComponent::State> state;
};

class FakeRecordset final : public ado::Recordset {
 public:
  explicit FakeRecordset(std::shared_ptr<FakeComponent::State> state) : state(std::move(state)) {}

  void PutCursorType(long cursorType) override {
    state->Record("Recordset.CursorType=" + std::to_string(cursorType));
  }
  void PutCursorLocation(long location) override {
    state->Record("Recordset.CursorLocation=" + std::to_string(location));
  }
  void Open(const std::string& source, const StatementParameters& parameters, const std::shared_ptr<ado::Connection>&,
            long, long, long) override {
    state->Record("Recordset.Open(" + source + ")" + DescribeParameters(parameters));
    // With rowsOfNextOpens {2, 0}, the first Open yields 2 rows, the second yields 0, and later
    // opens keep 0.
    std::vector<long>& next = state->script.rowsOfNextOpens;
    if (!next.empty()) {
      state->script.rows = next.front();
      next.erase(next.begin());
    }
    state->script.recordsetState = ado::adStateOpen;
    // Every Open starts its walk at the first row, even on a recordset object that was opened
    // before.
    position = 0;
  }
  long GetRecordCount() override {
    state->Record("Recordset.RecordCount");
    // Reads -1 when recordCountKnown is false, whatever rows holds.
    return state->script.recordCountKnown ? state->script.rows : -1;
  }
  bool IsEOF() override {
    state->Record("Recordset.EOF");
    // With rows 0, EOF is true right after Open.
    return position >= state->script.rows;
  }
  void MoveFirst() override {
    state->Record("Recordset.MoveFirst");
    position = 0;
  }
  void MoveNext() override {
    state->Record("Recordset.MoveNext");
    ++position;
  }
  std::optional<std::string> GetCollect(long index) override {
    state->Record("Recordset.Collect(" + std::to_string(index) + ")");
    const std::vector<std::string>& texts = state->script.rowTexts;
    // The column index is ignored, so every column of a row reads that row's text; a row past
    // rowTexts reads as NULL.
    if (position < 0 || static_cast<std::size_t>(position) >= texts.size()) return std::nullopt;
    return texts[static_cast<std::size_t>(position)];
  }
  long GetState() override {
    state->Record("Recordset.State");
    return state->script.recordsetState;
  }
  void PutSort(const std::string& criteria) override { state->Record("Recordset.Sort=\"" + criteria + "\""); }
  void Close() override {
    state->Record("Recordset.Close");
    state->script.recordsetState = ado::adStateClosed;
  }

 private:
  std::shared_ptr<FakeComponent::State> state;
  long position = 0;
};

}  // namespace

// The members are built in declaration order, so state exists before installation is built from
// this fake.
FakeComponent::FakeComponent() : state(std::make_shared<State>()), installation(*this) {}

FakeComponent::~FakeComponent() = default;

FakeScript& FakeComponent::Script() { return state->script; }

void FakeComponent::FailCall(const std::string& name, const _com_error& error, int nth) {
  state->failures.push_back({name, error, nth});
}

// Returns a copy, so later calls do not change a list a test already holds.
std::vector<std::string> FakeComponent::Calls() const { return state->calls; }

std::vector<std::string> FakeComponent::CallsWithoutStateReads() const {
  std::vector<std::string> calls;
  std::copy_if(state->calls.begin(), state->calls.end(), std::back_inserter(calls),
               [](const std::string& call) { return call != "Connection.State" && call != "Recordset.State"; });
  return calls;
}

void FakeComponent::ClearCalls() { state->calls.clear(); }

std::shared_ptr<ado::Connection> FakeComponent::CreateConnection() noexcept {
  // Each new object gets the shared state, so its calls appear in this component's log.
  if (state->script.connectionCreationFails) return nullptr;
  return std::make_shared<FakeConnection>(state);
}

std::shared_ptr<ado::Recordset> FakeComponent::CreateRecordset() noexcept {
  if (state->script.recordsetCreationFails) return nullptr;
  return std::make_shared<FakeRecordset>(state);
}

}  // namespace vardocket::testing
