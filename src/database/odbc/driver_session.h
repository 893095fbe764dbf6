// The driver session of one connection: its handles, the statements it keeps
// prepared, and what a cancel needs to know of the call running on it. The
// connection object shares it with the calls that run on the runner's thread,
// so that an abandoned call keeps the handles alive until it returns (and
// frees them there).
#pragma once

#include <map>
#include <string>

#include "database/odbc/odbc_handles.h"
#include "platform/mutex.h"

namespace vardocket::odbc {

struct DriverSession {
  DriverSession(EnvironmentHandle environment, ConnectionHandle connection);

  // Starts bounded call number `call`; a cancel meant for an earlier one then
  // leaves the connection alone.
  unsigned long BeginCall() EXCLUDES(mutex);

  // Cancels the statement of bounded call number `call`, if it is still
  // running and the driver allows that while the call runs. Runs on a thread
  // of its own and may block there (a frozen server does not answer it).
  void CancelRunningStatement(unsigned long call) EXCLUDES(mutex);

  // Whether a cancel was sent to the bounded call running now.
  bool CurrentCallCancelled() EXCLUDES(mutex);

  // Whether the connected driver takes SQLCancel while a call runs on the
  // statement (its product row's cancelsRunningCalls); false until it has
  // said who it is.
  void AllowCancel(bool allowed) EXCLUDES(mutex);

  // Declared in this order so that the connection handle goes before its environment.
  EnvironmentHandle environment;
  ConnectionHandle connection;
  // Prepared statements kept for reuse, by their text (PutPreparedStatementReuse).
  // Used only by the one call running at a time; declared after the
  // connection, so they go before it.
  std::map<std::string, StatementHandle> prepared;

  // The cancel runs on a thread of its own, beside the call it cancels.
  Mutex mutex;
  // Notified, under `mutex`, when `cancelling` turns false.
  ConditionVariable cancelEnded;
  void* runningStatement GUARDED_BY(mutex) = nullptr;  // the statement a cancel would reach
  bool cancelling GUARDED_BY(mutex) = false;           // SQLCancel is running on runningStatement
  bool cancelAllowed GUARDED_BY(mutex) = false;
  unsigned long callNumber GUARDED_BY(mutex) = 0;
  unsigned long cancelledCall GUARDED_BY(mutex) = 0;  // the last call a cancel was sent to
};

// Makes a statement the one that DriverSession::CancelRunningStatement
// cancels, for this object's lifetime. Declared after the statement's owner,
// so it goes first: its destructor waits for a cancel in progress, and the
// statement is never freed under SQLCancel.
class CancelTarget {
 public:
  explicit CancelTarget(DriverSession& session) : session(session) {}
  ~CancelTarget() EXCLUDES(session.mutex);
  CancelTarget(const CancelTarget&) = delete;
  CancelTarget& operator=(const CancelTarget&) = delete;

  void Watch(void* statement) EXCLUDES(session.mutex);

 private:
  DriverSession& session;
};

}  // namespace vardocket::odbc
