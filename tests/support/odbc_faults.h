// Makes one chosen call into the driver manager fail, for tests of every
// failure path of the ODBC component with a real driver behind it. While a
// ScopedOdbcFaults lives, every call of the component goes through it and is
// counted (reading diagnostics excepted: that is how a failure is read); the
// call numbered `plan.call` (from 1) fails as the plan says, every other one
// reaches the driver manager unchanged.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vardocket::testing {

enum class OdbcFault {
  kNone,            // count the calls, fail none
  kError,           // SQL_ERROR, with one diagnostic record of `sqlState`
  kNoData,          // SQL_NO_DATA
  kStillExecuting,  // SQL_STILL_EXECUTING, which nothing asked for
  kShortRead,       // SQLGetData only: the value comes one byte short
};

struct OdbcFaultPlan {
  unsigned long call = 0;
  OdbcFault fault = OdbcFault::kNone;
  std::string sqlState = "HY000";
  // How long the failing call takes before it answers: a driver that
  // answers late.
  std::chrono::milliseconds delay{0};
};

class ScopedOdbcFaults {
 public:
  explicit ScopedOdbcFaults(OdbcFaultPlan plan = {});
  ~ScopedOdbcFaults();
  ScopedOdbcFaults(const ScopedOdbcFaults&) = delete;
  ScopedOdbcFaults& operator=(const ScopedOdbcFaults&) = delete;

  // The calls made so far, by their ODBC names, in order.
  std::vector<std::string> Calls() const;
  // Whether the planned call was reached and failed.
  bool Fired() const;
};

// The text of the diagnostic that a kError failure carries.
std::string InjectedFaultMessage();

}  // namespace vardocket::testing
