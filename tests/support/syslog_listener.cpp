/*
 * Binds a Unix datagram socket inside a temporary folder of its own, hands out one datagram at a
 * time as it arrives, and splits a record into priority, identifier, process id and message with a
 * regular expression.
 */
#include "support/syslog_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>

namespace vardocket::testing {

SyslogListener::SyslogListener() {
  const std::string path = Path();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminator, so a path of its full size is rejected before strcpy.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::strcpy(address.sun_path, path.c_str());
  descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0 || bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a datagram socket at " + path + ": " + std::strerror(errno));
  }
}

SyslogListener::~SyslogListener() {
  if (descriptor >= 0) close(descriptor);
}

std::string SyslogListener::Path() const { return (folder.Path() / "log").string(); }

std::optional<std::string> SyslogListener::Receive(std::chrono::milliseconds wait) {
  pollfd ready{descriptor, POLLIN, 0};
  // A timeout and a poll error both give nullopt.
  if (poll(&ready, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
  // One datagram per recv; the 1 MiB buffer is cut down to what arrived.
  std::string buffer(1 << 20, '\0');
  const ssize_t received = recv(descriptor, buffer.data(), buffer.size(), 0);
  if (received < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(received));
  return buffer;
}

std::optional<SyslogRecord> ParseSyslogRecord(const std::string& record) {
  static const std::regex shape(
      R"(<(\d+)>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d\d:\d\d:\d\d ([^\[ ]+)\[(\d+)\]: )");
  std::smatch match;
  // match_continuous anchors the pattern at the record's start: "<14>Mar  5 09:01:02
  // vardocket[42]: hi" gives priority 14, ident vardocket, pid 42 and message "hi".
  if (!std::regex_search(record, match, shape, std::regex_constants::match_continuous)) return std::nullopt;
  SyslogRecord parts;
  parts.priority = std::stoi(match[1].str());
  parts.ident = match[3].str();
  parts.pid = std::stol(match[4].str());
  parts.message = record.substr(static_cast<std::size_t>(match.length(0)));
  return parts;
}

}  // namespace vardocket::testing
