// Texts the tool must show exactly, written out once for every test that
// checks them, independent of the code that produces them.
#pragma once

#include <string>

namespace vardocket::testing {

// The answer to a call with a wrong number of arguments.
inline const std::string kUsage =
    "Wrong number of arguments, correct usage of software is:\n\n"
    "Vardocket.exe \"FirmCode\" \"DocType\" \"DocNumber\" \"FileName\" [\"UserName\"] [\"Description\"] "
    "[\"LineNumber\"] [\"/rollback\"]\n"
    "where [\"username\"] and [\"description\"] and [\"/rollback\"] are optional\n"
    "/rollback parameter will reverse insertion of last attached file (assuming same parameters were "
    "used), /rollback flag must be last paramater.\n\nor:\n"
    "Vardocket.exe test\n"
    "just to test the connection to the database\n";

}  // namespace vardocket::testing
