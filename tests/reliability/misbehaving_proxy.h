// A TCP proxy on 127.0.0.1 in front of a real database server, for the ways
// a server misbehaves that no real server does on demand. Every connection a
// client opens to Port() is forwarded to the server; the client's bytes always
// pass at once, and the server's bytes pass as the proxy's Reply says:
// - Forward: at once;
// - Trickle: one byte every half second (each byte resets a driver's read
//   time-out, so only a limit on the whole call ends the wait);
// - Withhold: not at all (a server that went quiet; the link stays open).
// The reply starts as Forward, or with the chosen reply when no trigger is
// given; with a trigger, a connection switches once the client has sent that
// text (a statement's text, say), so everything before it (greeting, login,
// set-up) works.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vardocket::testing {

class MisbehavingProxy {
 public:
  enum class Reply { Forward, Trickle, Withhold };

  // Listens on a free port of 127.0.0.1; throws when it cannot.
  MisbehavingProxy(std::string serverHost, int serverPort, Reply reply, std::string trigger);
  // Closes every connection and waits for its threads.
  ~MisbehavingProxy();
  MisbehavingProxy(const MisbehavingProxy&) = delete;
  MisbehavingProxy& operator=(const MisbehavingProxy&) = delete;

  int Port() const { return port; }
  // True once some connection met its trigger (or, without one, once a
  // client connected): the test then knows the misbehaviour took place.
  bool Triggered() const { return triggered; }

 private:
  void Accept();
  void Serve(int client);

  std::string serverHost;
  int serverPort;
  Reply reply;
  std::string trigger;
  int listener = -1;
  int port = 0;
  int stopPipe[2] = {-1, -1};
  std::atomic<bool> triggered{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> connections;
};

}  // namespace vardocket::testing
