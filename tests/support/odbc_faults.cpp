/*
 * Builds, once, a copy of the driver manager's entry-point table in which the wrapped functions
 * count themselves in one process-wide InjectorState and consult its plan before or after
 * forwarding. ScopedOdbcFaults resets that state under its mutex and installs the table, and its
 * destructor withdraws it. Count decides which call fails; after a kError, GetDiagRecInjected
 * answers the next diagnostic read with the planned SQLSTATE, and any later counted call drops
 * that pending record. Diagnostic reads are never counted.
 */
#include "support/odbc_faults.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "database/odbc/odbc_entry_points.h"

namespace vardocket::testing {
namespace {

using odbc::EntryPoints;

// GetDiagRecInjected writes this text; InjectedFaultMessage returns it so tests can match it.
constexpr char kMessage[] = "[Injected fault]This call failed on purpose";

// One injector at a time; the component's calls come from its runner threads.
struct InjectorState {
  // Guards every field, since the wrappers run on whichever thread the component calls from.
  std::mutex mutex;
  // True for the life of one ScopedOdbcFaults, so that a second one throws.
  bool active = false;
  OdbcFaultPlan plan;
  // After each push its size is the call's number from 1, which Count compares with plan.call.
  std::vector<std::string> calls;
  bool fired = false;
  // The failure whose diagnostic is still to be read.
  bool diagnosticPending = false;
};

// A function-local static, so the wrappers, the constructor and the accessors all share one state
// that exists before any of them first touches it.
InjectorState& State() {
  static InjectorState state;
  return state;
}

// Counts the call `name` and tells which fault it is to suffer.
OdbcFault Count(const char* name) {
  InjectorState& state = State();
  std::unique_lock lock(state.mutex);
  // Any counted call after an injected kError means the diagnostic was not read at once, so the
  // driver's own records answer from then on.
  state.diagnosticPending = false;
  state.calls.emplace_back(name);
  // Example: with plan.call = 3 the third counted call fires and calls 1, 2 and 4 onward get
  // kNone; plan.call = 0 never matches, because the size is at least 1 after the push.
  if (state.plan.fault == OdbcFault::kNone || state.calls.size() != state.plan.call) return OdbcFault::kNone;
  state.fired = true;
  if (state.plan.fault == OdbcFault::kError) state.diagnosticPending = true;
  const OdbcFault fault = state.plan.fault;
  const std::chrono::milliseconds delay = state.plan.delay;
  // The lock is dropped before sleeping, so a delayed call does not hold up other threads'
  // counting or Calls() and Fired().
  lock.unlock();
  std::this_thread::sleep_for(delay);
  return fault;
}

// Callers never pass kNone or kShortRead here; kError and anything else unmatched become
// SQL_ERROR.
SQLRETURN ReturnOf(OdbcFault fault) {
  switch (fault) {
    case OdbcFault::kNoData:
      return SQL_NO_DATA;
    case OdbcFault::kStillExecuting:
      return SQL_STILL_EXECUTING;
    default:
      return SQL_ERROR;
  }
}

// One name per member pointer, set while the table is built and read by Count, so that each
// wrapper can be a plain function pointer without captured state.
template <auto Member>
const char* kName = nullptr;

// A call that fails without reaching the driver manager.
template <auto Member, typename R, typename... A>
R Counted(A... args) {
  // The failure comes before forwarding, so the driver never sees the call; kShortRead means
  // something only for SQLGetData, so here it forwards unchanged though Fired() turns true.
  const OdbcFault fault = Count(kName<Member>);
  if (fault != OdbcFault::kNone && fault != OdbcFault::kShortRead) return ReturnOf(fault);
  return (odbc::DriverManagerEntryPoints().*Member)(args...);
}

// A call that frees or ends something fails after doing its work: skipping
// it would leak what the driver holds, which is not the code's fault.
template <auto Member, typename R, typename... A>
R CountedAfterwards(A... args) {
  const OdbcFault fault = Count(kName<Member>);
  // The real call always runs first; only its return code is replaced.
  const R rc = (odbc::DriverManagerEntryPoints().*Member)(args...);
  if (fault == OdbcFault::kNone || fault == OdbcFault::kShortRead) return rc;
  return ReturnOf(fault);
}

// SQLGetData's own wrapper: like Counted, except that on kShortRead the driver fills the buffer
// and the reported length is then lowered by one.
SQLRETURN SQL_API GetDataShortened(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                   SQLLEN size, SQLLEN* indicator) {
  const OdbcFault fault = Count(kName<&EntryPoints::getData>);
  if (fault != OdbcFault::kNone && fault != OdbcFault::kShortRead) return ReturnOf(fault);
  const SQLRETURN rc = odbc::DriverManagerEntryPoints().getData(statement, column, type, value, size, indicator);
  // Only a successful read whose positive length fit the buffer is shortened: an indicator of 10
  // with size 64 becomes 9, while a negative indicator, 0, or one at or above size stays as the
  // driver gave it.
  if (fault == OdbcFault::kShortRead && SQL_SUCCEEDED(rc) && indicator != nullptr && *indicator > 0 &&
      *indicator < size) {
    *indicator -= 1;
  }
  return rc;
}

// The record of a failure just injected; the driver's own records otherwise.
template <typename Text>
SQLRETURN SQL_API GetDiagRecInjected(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, Text* state,
                                     SQLINTEGER* native, Text* message, SQLSMALLINT size, SQLSMALLINT* length) {
  {
    InjectorState& injector = State();
    const std::lock_guard lock(injector.mutex);
    // Only when a kError fired and no counted call has come since; the handle and handle type
    // passed in are then ignored.
    if (injector.diagnosticPending) {
      // A single record: asking for record 2 or later reports that there are no more.
      if (number != 1) return SQL_NO_DATA;
      // Copies the five characters that the constructor checked and terminates them, so the
      // caller's buffer needs room for six.
      for (std::size_t i = 0; i < 5; ++i) state[i] = static_cast<Text>(injector.plan.sqlState[i]);
      state[5] = 0;
      if (native != nullptr) *native = 0;
      const auto total = static_cast<SQLSMALLINT>(std::strlen(kMessage));
      // Room for size - 1 characters plus the terminator: with size 10, nine characters are
      // written, *length still reports the full length, and the result is SQL_SUCCESS_WITH_INFO,
      // as for a truncated driver message.
      const SQLSMALLINT written = std::min<SQLSMALLINT>(total, size > 0 ? size - 1 : 0);
      for (SQLSMALLINT i = 0; i < written; ++i) message[i] = static_cast<Text>(kMessage[i]);
      if (size > 0) message[written] = 0;
      if (length != nullptr) *length = total;
      return written < total ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
  }
  // Outside the lock, so a slow driver diagnostic does not block counting on other threads.
  return odbc::DriverManagerEntryPoints().getDiagRec(type, handle, number, state, native, message, size, length);
}

// Records Member's ODBC name and points the slot at Counted, whose return and parameter types are
// deduced from the slot's own type.
template <auto Member, typename R, typename... A>
void Wrap(R(SQL_API*& slot)(A...), const char* name) {
  kName<Member> = name;
  slot = &Counted<Member, R, A...>;
}

// The same, for calls that must do their work before the planned failure is reported.
template <auto Member, typename R, typename... A>
void WrapAfterwards(R(SQL_API*& slot)(A...), const char* name) {
  kName<Member> = name;
  slot = &CountedAfterwards<Member, R, A...>;
}

// Starts from the driver manager's own table, so a member not replaced below goes straight to the
// driver manager, uncounted.
EntryPoints InjectingTable() {
  EntryPoints table = odbc::DriverManagerEntryPoints();
  Wrap<&EntryPoints::allocHandle>(table.allocHandle, "SQLAllocHandle");
  WrapAfterwards<&EntryPoints::freeHandle>(table.freeHandle, "SQLFreeHandle");
  Wrap<&EntryPoints::freeStmt>(table.freeStmt, "SQLFreeStmt");
  Wrap<&EntryPoints::setEnvAttr>(table.setEnvAttr, "SQLSetEnvAttr");
  Wrap<&EntryPoints::setConnectAttr>(table.setConnectAttr, "SQLSetConnectAttr");
  Wrap<&EntryPoints::getConnectAttr>(table.getConnectAttr, "SQLGetConnectAttr");
  Wrap<&EntryPoints::setStmtAttr>(table.setStmtAttr, "SQLSetStmtAttr");
  WrapAfterwards<&EntryPoints::disconnect>(table.disconnect, "SQLDisconnect");
  Wrap<&EntryPoints::bindParameter>(table.bindParameter, "SQLBindParameter");
  Wrap<&EntryPoints::execute>(table.execute, "SQLExecute");
  Wrap<&EntryPoints::numResultCols>(table.numResultCols, "SQLNumResultCols");
  Wrap<&EntryPoints::rowCount>(table.rowCount, "SQLRowCount");
  Wrap<&EntryPoints::fetch>(table.fetch, "SQLFetch");
  // SQLGetData has a wrapper of its own, so only its name is set here.
  kName<&EntryPoints::getData> = "SQLGetData";
  table.getData = &GetDataShortened;
  Wrap<&EntryPoints::endTran>(table.endTran, "SQLEndTran");
  Wrap<&EntryPoints::cancel>(table.cancel, "SQLCancel");
  Wrap<&EntryPoints::driverConnect>(table.driverConnect, "SQLDriverConnect");
  Wrap<&EntryPoints::getInfo>(table.getInfo, "SQLGetInfo");
  Wrap<&EntryPoints::execDirect>(table.execDirect, "SQLExecDirect");
  Wrap<&EntryPoints::prepare>(table.prepare, "SQLPrepare");
  // This assignment instantiates the template for the character type of the getDiagRec slot.
  table.getDiagRec = &GetDiagRecInjected;
  return table;
}

}  // namespace

// The table is built on the first construction and reused; the state is reset under the lock
// before the table is installed, so the first routed call already sees the new plan.
ScopedOdbcFaults::ScopedOdbcFaults(OdbcFaultPlan plan) {
  // Checked before anything changes, because GetDiagRecInjected copies exactly five characters.
  if (plan.sqlState.size() != 5) throw std::invalid_argument("an SQLSTATE has five characters");
  static const EntryPoints table = InjectingTable();
  InjectorState& state = State();
  {
    const std::lock_guard lock(state.mutex);
    // A second live injector is refused rather than mixed into the first one's counts.
    if (state.active) throw std::logic_error("one ScopedOdbcFaults at a time");
    state.active = true;
    state.plan = std::move(plan);
    state.calls.clear();
    state.fired = false;
    state.diagnosticPending = false;
  }
  odbc::UseOdbcEntryPoints(&table);
}

ScopedOdbcFaults::~ScopedOdbcFaults() {
  // The table is withdrawn before active is cleared, so a new ScopedOdbcFaults cannot install its
  // own while this one's is still in place.
  odbc::UseOdbcEntryPoints(nullptr);
  InjectorState& state = State();
  const std::lock_guard lock(state.mutex);
  state.active = false;
}

// A copy taken under the lock, so tests can read it while runner threads keep calling.
std::vector<std::string> ScopedOdbcFaults::Calls() const {
  InjectorState& state = State();
  const std::lock_guard lock(state.mutex);
  return state.calls;
}

bool ScopedOdbcFaults::Fired() const {
  InjectorState& state = State();
  const std::lock_guard lock(state.mutex);
  return state.fired;
}

std::string InjectedFaultMessage() { return kMessage; }

}  // namespace vardocket::testing
