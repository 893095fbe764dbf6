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
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
    rows.append(text.substr(plainFrom, i - plainFrom));
    rows += '\\';
    rows += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
    plainFrom = i + 1;
  }
  rows.append(text.substr(plainFrom));
}

void AppendRow(std::string& rows, const AttachmentRequest& request, std::string_view sysdate) {
  rows += std::to_string(request.firmCode);
  rows += '\t';
  rows += std::to_string(request.docType);
  rows += '\t';
  AppendField(rows, ComposeEntityCode(request.docType, request.docNumber, request.lineNumber));
  rows += '\t';
  AppendField(rows, request.fileName);
  rows += '\t';
  AppendField(rows, request.userName);
  rows += '\t';
  rows += sysdate;
  rows += '\t';
  AppendField(rows, request.description);
  rows += '\n';
}

}  // namespace

const char kCopyStatement[] =
    "COPY DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
    "FROM STDIN";

bool StreamCopyRows(std::span<const AttachmentRequest* const> requests, std::string_view sysdate,
                    const libpq::Session::CopyDataSink& sink) {
  std::string rows;
  rows.reserve(2 * kCopyChunkBytes);
  for (const AttachmentRequest* request : requests) {
    AppendRow(rows, *request, sysdate);
    if (rows.size() < kCopyChunkBytes) continue;
    if (!sink(rows)) return false;
    rows.clear();
  }
  return rows.empty() || sink(rows);
}

}  // namespace vardocket
