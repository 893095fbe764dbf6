// The rows of a batch in COPY's text form.
#include "attachment/copy/copy_registration.h"

#include <string>

#include "attachment/attachment_statements.h"

namespace vardocket {
namespace {

// `text` as a field of COPY's text form: a backslash, tab, line feed and
// carriage return escaped by a backslash, every other byte as it is, so
// that "\N" stays two characters rather than NULL and an empty text stays
// empty.
void AppendField(std::string& rows, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': rows += "\\\\"; break;
      case '\t': rows += "\\t"; break;
      case '\n': rows += "\\n"; break;
      case '\r': rows += "\\r"; break;
      default: rows += c;
    }
  }
}

}  // namespace

const char kCopyStatement[] =
    "COPY DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
    "FROM STDIN";

std::string ComposeCopyRows(std::span<const AttachmentRequest* const> requests, std::string_view sysdate) {
  std::size_t bytes = 0;
  for (const AttachmentRequest* request : requests) {
    bytes += 48 + sysdate.size() + request->docNumber.size() + request->fileName.size() +
             request->userName.size() + request->description.size();
  }
  std::string rows;
  rows.reserve(bytes + bytes / 16);
  for (const AttachmentRequest* request : requests) {
    rows += std::to_string(request->firmCode);
    rows += '\t';
    rows += std::to_string(request->docType);
    rows += '\t';
    AppendField(rows, ComposeEntityCode(request->docType, request->docNumber, request->lineNumber));
    rows += '\t';
    AppendField(rows, request->fileName);
    rows += '\t';
    AppendField(rows, request->userName);
    rows += '\t';
    rows += sysdate;
    rows += '\t';
    AppendField(rows, request->description);
    rows += '\n';
  }
  return rows;
}

}  // namespace vardocket
