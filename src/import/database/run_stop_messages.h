// What the import tells of records it could not finish and why a run
// stops: for the records, the report's texts; for the run, the first lines
// of its message on standard error, the database's own error text after them.
#pragma once

#include <string>

namespace vardocket {

inline constexpr char kNotDoneMessage[] =
    "not done: the connection to the database was lost; run the same file again to finish";
// A transaction whose COMMIT got no answer before the connection went: the
// server may have stored it. Running the file again tells which.
inline constexpr char kNotKnownMessage[] =
    "not known whether done: the connection to the database was lost while its transaction was being "
    "committed; run the same file again to finish (what was stored is then reported as already registered)";
inline constexpr char kNotConfirmedMessage[] =
    "not known whether done: its transaction is stored on the primary server, but the synchronous standby did "
    "not confirm it within the command's time limit; run the same file again once the standby is back (what was "
    "stored is then reported as already registered)";
inline constexpr char kCommitTimedOutMessage[] =
    "not known whether done: its transaction's COMMIT did not end within the command's time limit; run the same "
    "file again to finish (what was stored is then reported as already registered)";
inline constexpr char kNotConfirmedStop[] =
    "The import stops: the synchronous standby did not confirm a commit within the command's time limit "
    "(CommandTimeout), and every later commit would wait as long. The records of that commit are stored on the "
    "primary server but not confirmed, and the records after them were not sent. Once the standby is back (or "
    "no longer required), run the same file again to finish.\n";
inline constexpr char kCommitTimedOutStop[] =
    "The import stops: a COMMIT did not end within the command's time limit (CommandTimeout); its records are "
    "not known to be done, and the records after them were not sent. Run the same file again to finish.\n";
inline constexpr char kCannotStoreMessage[] =
    "not done: the database could not store its batch (a full disk, a read-only database or a storage fault); "
    "run the same file again once it can";
inline constexpr char kCannotStoreStop[] =
    "The import stops: the database cannot store anything now (a full disk, a read-only database or a storage "
    "fault), and every later record would fail the same way. Run the same file again once it can store again; "
    "what was stored is then reported as already registered.\n";
inline constexpr char kLostStop[] =
    "The connection to the database was lost and could not be opened again; the records not done are listed as "
    "failed. Run the same file again to finish them.\n";

// Why the run stops after its lost connection could not be opened again:
// its time ran out (with `error`, the last attempt's), or a stop signal
// ended the attempts.
std::string LostConnectionStop(const std::string& error);

}  // namespace vardocket
