// A private stand-in for the system log's socket: a datagram socket in a
// temporary folder that the tool is pointed at through
// VARDOCKET_TEST_SYSLOG_SOCKET, so tests read what the tool sent to the log
// without a syslog daemon and without touching /dev/log.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace vardocket::testing {

class SyslogListener {
 public:
  // Throws std::runtime_error when the socket cannot be made.
  SyslogListener();
  ~SyslogListener();
  SyslogListener(const SyslogListener&) = delete;
  SyslogListener& operator=(const SyslogListener&) = delete;

  // The socket's path, for VARDOCKET_TEST_SYSLOG_SOCKET.
  std::string Path() const;
  // The next record received within `wait`, or nullopt.
  std::optional<std::string> Receive(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

 private:
  TempFolder folder;
  int descriptor = -1;
};

// A record as the tool sends it: "<PRI>Mmm dd hh:mm:ss vardocket[PID]: MESSAGE".
struct SyslogRecord {
  int priority = -1;
  std::string ident;
  long pid = -1;
  std::string message;
};

// The parts of `record`, or nullopt when it has not that shape.
std::optional<SyslogRecord> ParseSyslogRecord(const std::string& record);

}  // namespace vardocket::testing
