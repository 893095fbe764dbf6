// The calling thread's last system error code, as the failure messages show
// it after "GetLastError = ".
#pragma once

namespace vardocket {

int GetLastSystemError();

}  // namespace vardocket
