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

#include <utility>

#include "database/odbc/odbc_types.h"

namespace vardocket::odbc {

// Frees `raw` (disconnecting a connection first); errors are ignored, as
// nothing useful can be done about them while tearing down.
void FreeHandle(HandleKind kind, void* raw) noexcept;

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

using EnvironmentHandle = HandleOwner<HandleKind::kEnvironment>;
using ConnectionHandle = HandleOwner<HandleKind::kConnection>;
using StatementHandle = HandleOwner<HandleKind::kStatement>;

// An environment set to ODBC 3 behaviour; empty when the driver manager
// cannot provide one (it then has no diagnostics to give).
EnvironmentHandle AllocateEnvironment() noexcept;

// A connection handle on `environment`; empty on failure.
ConnectionHandle AllocateConnection(const EnvironmentHandle& environment) noexcept;

}  // namespace vardocket::odbc
