/*
 * Numbers each bounded call, lets a cancel reach only the statement watched for that number, and
 * makes clearing the watch wait out a cancel still running.
 */
#include "database/odbc/driver_session.h"

#include <utility>

#include "database/odbc/odbc_entry_points.h"

namespace vardocket::odbc {

DriverSession::DriverSession(EnvironmentHandle environment, ConnectionHandle connection)
    : environment(std::move(environment)), connection(std::move(connection)) {}

unsigned long DriverSession::BeginCall() {
  const MutexLock lock(mutex);
  return ++callNumber;
}

void DriverSession::CancelRunningStatement(unsigned long call) {
  MutexLock lock(mutex);
  // A cancel for call 3 that arrives after BeginCall returned 4 does nothing.
  if (!cancelAllowed || runningStatement == nullptr || call != callNumber) return;
  void* statement = runningStatement;
  cancelling = true;
  cancelledCall = call;
  // Unlocked during SQLCancel, which may block; `cancelling` makes ~CancelTarget wait before the
  // statement can be freed.
  lock.Unlock();
  Odbc().cancel(statement);
  lock.Lock();
  cancelling = false;
  cancelEnded.NotifyAll();
}

bool DriverSession::CurrentCallCancelled() {
  const MutexLock lock(mutex);
  // Zero means no call has begun, so the initial zeros never count.
  return callNumber != 0 && cancelledCall == callNumber;
}

void DriverSession::AllowCancel(bool allowed) {
  const MutexLock lock(mutex);
  cancelAllowed = allowed;
}

CancelTarget::~CancelTarget() {
  const MutexLock lock(session.mutex);
  session.runningStatement = nullptr;
  while (session.cancelling) session.cancelEnded.Wait(session.mutex);
}

void CancelTarget::Watch(void* statement) {
  const MutexLock lock(session.mutex);
  session.runningStatement = statement;
}

}  // namespace vardocket::odbc
