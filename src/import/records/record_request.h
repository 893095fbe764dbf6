// Turns one import record into the AttachmentRequest that vardocket fills for
// the same texts as arguments, or into the reason the record fails.
//
// Fields in order: FirmCode, DocType, DocNumber, FileName, then optionally
// UserName, Description, LineNumber; 4 to 7 of them. Texts are taken
// unchanged; number fields follow ReadNumberField (number_field.h), so every
// accepted record gives exactly the request of the command line. Departures,
// each of which refuses a record rather than change what it says:
//  - a number field the conversion would read only in part, or clamp; the
//    DocNumber is one where the entity code is made of its value (types 322,
//    323, 325 and 343), and text for every other type;
//  - a field holding a NUL byte (no argument can carry one, and drivers
//    would cut the text there);
//  - on Windows, a field that is not UTF-8 (IsWholeNarrowText): its texts
//    reach the database as UTF-16 made from UTF-8, and a byte that belongs
//    to no character would become a replacement character; on Linux the
//    bytes reach the drivers as they are, so every field passes;
//  - a field that is "/rollback" in any case: on the command line that word
//    switches the call to a rollback wherever it stands, while a file's mode
//    is chosen once, with --rollback.
// An empty LineNumber field counts as not given (line 1): a CSV file with
// seven columns has no other way to leave it out.
#pragma once

#include <string>

#include "attachment/attachment_request.h"
#include "import/records/csv_record_reader.h"

namespace vardocket {

inline constexpr std::size_t kMinRecordFields = 4;
inline constexpr std::size_t kMaxRecordFields = 7;

struct RecordConversion {
  bool converted = false;
  AttachmentRequest request;
  // Why the record fails, one line without a line end, when !converted.
  std::string failure;
};

RecordConversion ConvertRecordToRequest(const CsvRecord& record, bool rollback);

}  // namespace vardocket
