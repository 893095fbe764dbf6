// Keeps errno across work whose failures must not show in a later message
// ("GetLastError = " reports the last system error a failing call left).
#pragma once

#include <cerrno>

namespace vardocket {

// Restores errno when it goes out of scope.
class SavedErrno {
 public:
  SavedErrno() : saved(errno) {}
  ~SavedErrno() { errno = saved; }
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;

 private:
  int saved;
};

}  // namespace vardocket
