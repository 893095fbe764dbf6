#include "platform/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/local_time.h"
#include "platform/posix/saved_errno.h"
#include "platform/process_identity.h"

namespace vardocket {
namespace {

constexpr char kSystemLogSocket[] = "/dev/log";
constexpr char kTestSocketVariable[] = "VARDOCKET_TEST_SYSLOG_SOCKET";
constexpr int kFacilityUser = 1 << 3;
constexpr int kPriorityError = 3;
constexpr int kPriorityInfo = 6;

// Owns one socket descriptor.
class Socket {
 public:
  explicit Socket(int descriptor) : descriptor(descriptor) {}
  ~Socket() {
    if (descriptor >= 0) close(descriptor);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Get() const { return descriptor; }

 private:
  int descriptor;
};

// The record as the C library's syslog() writes it to the local socket
// (RFC 3164 without the host name): "<14>May  2 14:03:22 vardocket[4711]: ".
// Month names are spelt here, as the locale's would differ.
std::string ComposeRecord(std::string_view message, bool failure) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const LocalTimeParts now = BreakDownLocalTime(std::chrono::system_clock::now());
  const int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  char head[96];
  std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d vardocket[%lu]: ",
                kFacilityUser | (failure ? kPriorityError : kPriorityInfo), kMonths[month], now.day, now.hour,
                now.minute, now.second, CurrentProcessNumber());
  std::string record(head);
  record.append(message);
  return record;
}

// Connected to the log's socket, or -1. The system log takes datagrams;
// older syslog daemons listened on a stream socket, which the C library
// falls back to as well.
int ConnectToLog(const char* path, int& type) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  for (const int candidate : {SOCK_DGRAM, SOCK_STREAM}) {
    const int descriptor = socket(AF_UNIX, candidate | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) return -1;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      type = candidate;
      return descriptor;
    }
    const int error = errno;
    close(descriptor);
    if (error != EPROTOTYPE) return -1;
  }
  return -1;
}

}  // namespace

bool SendToSystemLog(std::string_view message, bool failure) {
  const SavedErrno savedErrno;
  const char* testSocket = std::getenv(kTestSocketVariable);
  const char* path = testSocket != nullptr && *testSocket != '\0' ? testSocket : kSystemLogSocket;
  int type = SOCK_DGRAM;
  const Socket log(ConnectToLog(path, type));
  if (log.Get() < 0) return false;
  std::string record = ComposeRecord(message, failure);
  // On a stream the daemon tells records apart by the NUL after each.
  if (type == SOCK_STREAM) record.push_back('\0');
  // Non-blocking: a log daemon that has fallen behind loses this entry
  // rather than holding the call up.
  ssize_t sent = 0;
  do {
    sent = send(log.Get(), record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return sent >= 0 && static_cast<std::size_t>(sent) == record.size();
}

}  // namespace vardocket
