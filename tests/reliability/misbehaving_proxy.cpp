/*
 * Relays each client connection to the real server on its own thread, so the proxy can hold back
 * or slow the server's bytes while the client's bytes keep flowing. The constructor binds a
 * loopback listener, opens the stop pipe and then starts Accept. Accept hands every new client to
 * a Serve thread, which opens its own link to the server and polls client, server and stop pipe
 * together. All threads share the stop pipe and the listener, the mutex guards the thread list,
 * and connection threads set the atomic `triggered` flag that the test thread reads.
 */
#include "misbehaving_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace vardocket::testing {
namespace {

using Clock = std::chrono::steady_clock;
// The gap between trickled bytes, and also the delay before the first byte once a trigger switches
// a connection to Trickle.
constexpr std::chrono::milliseconds kTrickleInterval{500};

// The host must be an IPv4 literal, since inet_pton does no name lookup; the result is -1 on any
// failure, with the socket already closed.
int ConnectTo(const std::string& host, int port) {
  const int handle = socket(AF_INET, SOCK_STREAM, 0);
  if (handle < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

// Writes all of `data`; false when the peer has gone.
bool WriteAll(int handle, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the whole test process.
    const ssize_t written = send(handle, data, size, MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

MisbehavingProxy::MisbehavingProxy(std::string serverHost, int serverPort, Reply reply, std::string trigger)
    : serverHost(std::move(serverHost)), serverPort(serverPort), reply(reply), trigger(std::move(trigger)) {
  listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) throw std::runtime_error("no socket for the proxy");
  const int reuse = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0 so the kernel picks a free one; getsockname then reads back which one it
  // chose.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(stopPipe) != 0) {
    close(listener);
    throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  // Started last, once listener and stopPipe are valid, because Accept reads both.
  acceptor = std::thread([this] { Accept(); });
}

MisbehavingProxy::~MisbehavingProxy() {
  // Every thread polls the pipe's reading end: closing the writing end wakes them all.
  close(stopPipe[1]);
  acceptor.join();
  {
    const std::lock_guard lock(mutex);
    // The acceptor is already joined, so no thread can be added to the list while these joins run.
    for (std::thread& connection : connections) connection.join();
  }
  close(stopPipe[0]);
  close(listener);
}

void MisbehavingProxy::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    // A failed poll, such as one cut short by a signal, is simply retried.
    if (poll(fds, 2, -1) < 0) continue;
    // Stop is checked before accept, so no new client is taken once the pipe's writing end is
    // closed.
    if (fds[1].revents != 0) return;
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    const std::lock_guard lock(mutex);
    connections.emplace_back([this, client] { Serve(client); });
  }
}

void MisbehavingProxy::Serve(int client) {
  const int server = ConnectTo(serverHost, serverPort);
  if (server < 0) {
    close(client);
    return;
  }
  // Without a trigger the chosen reply applies from the first byte, and the misbehaviour counts as
  // having happened as soon as a client connects.
  Reply now = trigger.empty() ? reply : Reply::Forward;
  if (trigger.empty()) triggered = true;
  // Only the last trigger.size() bytes are kept. With the trigger "sql_mode", a read ending in
  // "sql_" followed by one starting "mode" still finds the trigger in the joined text.
  std::string seen;     // the client's last bytes, for a trigger split over two reads
  std::string pending;  // the server's bytes not yet passed on
  auto nextByte = Clock::now();
  bool serverOpen = true;
  char buffer[16384];
  for (;;) {
    // Blocks without limit unless trickled bytes are waiting; then it waits only until the next
    // byte is due (300 ms away gives 300), with an overdue time clamped to 0.
    int wait = -1;
    if (now == Reply::Trickle && !pending.empty()) {
      wait = static_cast<int>(
          std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(nextByte - Clock::now()).count()));
    }
    pollfd fds[3] = {{client, POLLIN, 0}, {server, static_cast<short>(serverOpen ? POLLIN : 0), 0},
                     {stopPipe[0], POLLIN, 0}};
    if (poll(fds, 3, wait) < 0) continue;
    if (fds[2].revents != 0) break;
    if (fds[0].revents != 0) {
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;  // the client has gone: so does its link to the server
      // A failed write to the server only marks it as closed, so the server's bytes already
      // pending can still reach the client.
      if (!WriteAll(server, buffer, static_cast<std::size_t>(got))) serverOpen = false;
      if (!trigger.empty() && now == Reply::Forward) {
        seen.append(buffer, static_cast<std::size_t>(got));
        if (seen.find(trigger) != std::string::npos) {
          // The switch happens once and cannot be undone: after it, `seen` stops growing and the
          // connection keeps this reply until it closes.
          now = reply;
          triggered = true;
          nextByte = Clock::now() + kTrickleInterval;
        }
        if (seen.size() > trigger.size()) seen.erase(0, seen.size() - trigger.size());
      }
    }
    if (serverOpen && fds[1].revents != 0) {
      const ssize_t got = recv(server, buffer, sizeof buffer, 0);
      if (got <= 0) {
        serverOpen = false;
      } else {
        pending.append(buffer, static_cast<std::size_t>(got));
      }
    }
    // Under Withhold neither branch runs: the server's bytes are still read, so the server is
    // never blocked, but they pile up in `pending` and the client gets nothing.
    if (now == Reply::Forward && !pending.empty()) {
      if (!WriteAll(client, pending.data(), pending.size())) break;
      pending.clear();
    } else if (now == Reply::Trickle && !pending.empty() && Clock::now() >= nextByte) {
      if (!WriteAll(client, pending.data(), 1)) break;
      pending.erase(0, 1);
      nextByte = Clock::now() + kTrickleInterval;
    }
    // A server that has said all it will and has gone ends the link too.
    if (!serverOpen && pending.empty()) break;
  }
  // Each Serve thread owns both of its sockets and closes them itself.
  close(server);
  close(client);
}

}  // namespace vardocket::testing
