// Appending one record to a log file that other processes append to at the
// same time. The record goes out in a single write to a file opened for
// appending, so the system puts each record whole at the end of the file:
// records of callers running at once never interleave or cut each other.
#pragma once

#include <string>
#include <string_view>

namespace vardocket {

// Appends `bytes` to the file at `path` (a narrow text), creating the file
// when it is missing. Returns true when every byte was written. Never waits
// for a reader (a FIFO nobody reads is a failure), never ends the process
// (a file over its size limit is a failure), and leaves the system's last
// error code as it was, so that a later "GetLastError =" is not changed.
bool AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace vardocket
