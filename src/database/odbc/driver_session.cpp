#include "database/odbc/driver_session.h"

#include <utility>

#include "database/odbc/odbc_entry_points.h"

namespace vardocket::odbc {

DriverSession::DriverSession(EnvironmentHandle environment, ConnectionHandle connection)
    : environment(std::move(environment)), connection(std::move(connection)) {}

unsigned long DriverSession::BeginCall() {
  const std::lock_guard lock(mutex);
  return ++callNumber;
}

void DriverSession::CancelRunningStatement(unsigned long call) {
  std::unique_lock lock(mutex);
  if (!cancelAllowed || runningStatement == nullptr || call != callNumber) return;
  void* statement = runningStatement;
  cancelling = true;
  cancelledCall = call;
  lock.unlock();
  Odbc().cancel(statement);
  lock.lock();
  cancelling = false;
  cancelEnded.notify_all();
}

bool DriverSession::CurrentCallCancelled() {
  const std::lock_guard lock(mutex);
  return callNumber != 0 && cancelledCall == callNumber;
}

void DriverSession::AllowCancel(bool allowed) {
  const std::lock_guard lock(mutex);
  cancelAllowed = allowed;
}

CancelTarget::~CancelTarget() {
  std::unique_lock lock(session.mutex);
  session.runningStatement = nullptr;
  session.cancelEnded.wait(lock, [&] { return !session.cancelling; });
}

void CancelTarget::Watch(void* statement) {
  const std::lock_guard lock(session.mutex);
  session.runningStatement = statement;
}

}  // namespace vardocket::odbc
