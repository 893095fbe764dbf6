// Owners of the three kinds of ODBC handle the component uses: environment,
// connection and statement. Each owner is move-only and frees its handle in a
// noexcept destructor; a connection handle is disconnected first, so a handle
// is never leaked because a connection was still up.
//
// Handles are held as plain pointers: ODBC's handle types are opaque pointers,
// and keeping them that way keeps the ODBC headers out of every header.
//
// A statement must never outlive the connection it was allocated on: the
// driver manager may crash on a statement whose connection was disconnected.
// So statements live only inside one call of the component.
#pragma once

#include <string_view>
#include <utility>

namespace vardocket::odbc {

enum class HandleKind { Environment, Connection, Statement };

// Frees `raw` (disconnecting a connection first); errors are ignored, as
// nothing useful can be done about them while tearing down.
void FreeHandle(HandleKind kind, void* raw) noexcept;

// The ODBC handle type (SQL_HANDLE_ENV, ...) of `kind`.
short SqlHandleType(HandleKind kind);

template <HandleKind Kind>
class HandleOwner {
 public:
  HandleOwner() noexcept = default;
  explicit HandleOwner(void* raw) noexcept : raw(raw) {}
  ~HandleOwner() { Reset(); }
  HandleOwner(HandleOwner&& other) noexcept : raw(std::exchange(other.raw, nullptr)) {}
  HandleOwner& operator=(HandleOwner&& other) noexcept {
    if (this != &other) {
      Reset();
      raw = std::exchange(other.raw, nullptr);
    }
    return *this;
  }
  HandleOwner(const HandleOwner&) = delete;
  HandleOwner& operator=(const HandleOwner&) = delete;

  void* Get() const noexcept { return raw; }
  explicit operator bool() const noexcept { return raw != nullptr; }
  void Reset() noexcept {
    if (raw != nullptr) FreeHandle(Kind, std::exchange(raw, nullptr));
  }

 private:
  void* raw = nullptr;
};

using EnvironmentHandle = HandleOwner<HandleKind::Environment>;
using ConnectionHandle = HandleOwner<HandleKind::Connection>;
using StatementHandle = HandleOwner<HandleKind::Statement>;

// An environment set to ODBC 3 behaviour; empty when the driver manager
// cannot provide one (it then has no diagnostics to give).
EnvironmentHandle AllocateEnvironment() noexcept;

// A connection handle on `environment`; empty on failure.
ConnectionHandle AllocateConnection(const EnvironmentHandle& environment) noexcept;

// A statement on the connected `connection`, with escape-clause scanning off
// where the driver allows it, so that statement texts reach the database as
// given. Raises _com_error with the connection's diagnostics on failure;
// `fallbackSource` names the component when a diagnostic carries no tag.
StatementHandle AllocateStatement(const ConnectionHandle& connection, std::string_view fallbackSource);

}  // namespace vardocket::odbc
