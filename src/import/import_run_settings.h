// What the program tells the import loop: the mode, the batches' limits, how
// to learn of a stop and how to treat its input.
#pragma once

#include <cstddef>
#include <functional>

namespace vardocket {

struct ImportRunSettings {
  bool rollback = false;
  // Records per batch (requests and refused records alike).
  std::size_t batchSize = 1000;
  // The records held at any time cost at most this many bytes (a single
  // record that costs more is held alone), so that memory stays flat
  // whatever the records' length and the number of jobs: a batch ends before
  // it would pass the bound, or half of it when reading ahead, so that the
  // next batch can be read while one is at the database. A record counts
  // recordOverheadBytes, about what its slot, its request and their texts
  // take besides, and each byte of its fields fieldByteCopies times: while a
  // batch is at the database its texts are held in the request, the set of
  // its names, the statement's values, their conversion for the driver and
  // the driver's own copies (PostgreSQL's driver and libpq keep two or three
  // more), and a failed record's message quotes them again. The figures
  // behind both are in bench/RESULTS.md, "Bulk import: memory of a batch".
  std::size_t batchBytes = 16 * 1024 * 1024;
  std::size_t recordOverheadBytes = 1024;
  std::size_t fieldByteCopies = 10;
  // Asked before each batch goes to the database; once it answers true, the
  // run sends nothing more (a stop signal arrived). Empty: never.
  std::function<bool()> stopRequested = {};
  // Whether the next batch is read while one is at the database. Only for an
  // input that cannot keep a read waiting (a regular file): the reading
  // thread is waited for at the end of the run.
  bool readAhead = true;
  // Whether the run reads the rest of its input after an early end, to tell
  // each record it did not reach; false for an input that may not end soon
  // (a terminal or a pipe), whose rest is then left unread.
  bool readRestAfterEarlyEnd = true;
};

}  // namespace vardocket
