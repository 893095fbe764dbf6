// The statement composer on arbitrary requests, followed by the SYSDATE
// rewrite for each database. The input's first byte picks the locale (C,
// C.UTF-8, or the double-byte zh_CN.GBK when the system has it), which the
// rewrite steps through texts in; the rest is the request's fields separated
// by NUL bytes (no argument can hold one): firm code, document type, document
// number, file name, user name, description, line number.
//
// Each statement as shown, read the way SQL reads it ('...' literals, '' inside
// for a quote), must consist of exactly its fixed text and numbers, with every
// request text in its own literal and recovered from it byte for byte: no
// text can end its literal early or add SQL of its own. Each statement as run
// must be its fixed text with a placeholder for every value, the values
// beside it unchanged. The rewrite must change nothing but the one bare
// SYSDATE of the INSERT, in either form.
#include <clocale>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "attachment/attachment_request.h"
#include "attachment/attachment_statements.h"
#include "database/odbc/sysdate_rewrite.h"
#include "fuzz_check.h"
#include "platform/decimal_conversion.h"

namespace vardocket::fuzz {
namespace {

// A statement split into its SQL outside literals, each literal written as ?,
// and the texts of the literals with their doubled quotes made single again.
struct ReadStatement {
  std::string skeleton;
  std::vector<std::string> literals;
  std::vector<std::size_t> literalEnds;  // offset just after each closing quote
  bool closed = true;
};

ReadStatement ReadLikeSql(std::string_view sql) {
  ReadStatement read;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] != '\'') {
      read.skeleton += sql[i];
      continue;
    }
    std::string text;
    bool closed = false;
    for (++i; i < sql.size(); ++i) {
      if (sql[i] != '\'') {
        text += sql[i];
      } else if (i + 1 < sql.size() && sql[i + 1] == '\'') {
        text += '\'';
        ++i;
      } else {
        closed = true;
        break;
      }
    }
    read.closed = read.closed && closed;
    read.skeleton += '?';
    read.literals.push_back(std::move(text));
    read.literalEnds.push_back(i + 1);
  }
  return read;
}

std::string ShowTexts(const std::vector<std::string>& texts) {
  std::string shown;
  for (const std::string& text : texts) shown += " \"" + Printable(text) + "\"";
  return shown;
}

void CheckExecuted(const ComposedStatement& statement, const std::string& expectedText,
                   const StatementParameters& expectedParameters) {
  const std::string context = "statement \"" + Printable(statement.executedText) + "\"\nexpected \"" +
                              Printable(expectedText) + "\"";
  FUZZ_CHECK(statement.executedText == expectedText, context);
  FUZZ_CHECK(statement.parameters == expectedParameters, context);
}

void CheckStatement(const ComposedStatement& composed, const std::string& expectedSkeleton,
                    const std::vector<std::string>& expectedTexts) {
  const std::string& statement = composed.displayText;
  const ReadStatement read = ReadLikeSql(statement);
  const std::string context = "statement \"" + Printable(statement) + "\"\nread as \"" + Printable(read.skeleton) +
                              "\" with" + ShowTexts(read.literals) + "\nexpected \"" + expectedSkeleton + "\" with" +
                              ShowTexts(expectedTexts);
  FUZZ_CHECK(read.closed, context);
  FUZZ_CHECK(read.skeleton == expectedSkeleton, context);
  FUZZ_CHECK(read.literals == expectedTexts, context);
}

struct Dialect {
  const char* dbmsName;
  const char* sysdate;
};
constexpr Dialect kDialects[] = {
    {"MariaDB", "SYSDATE()"},          {"MySQL", "SYSDATE()"},
    {"PostgreSQL", "LOCALTIMESTAMP(0)"}, {"SQLite", "datetime('now','localtime')"},
    {"Microsoft SQL Server", "GETDATE()"}, {"Oracle", "SYSDATE"},
    {"SomeOtherDatabase", "SYSDATE"},
};

// `sysdateAt`: offset of the bare SYSDATE in `statement`, or npos.
void CheckRewrites(const std::string& statement, std::size_t sysdateAt) {
  for (const Dialect& dialect : kDialects) {
    std::string expected = statement;
    if (sysdateAt != std::string::npos) expected.replace(sysdateAt, 7, dialect.sysdate);
    const std::string rewritten = odbc::RewriteSysdate(statement, DatabaseProductOf(dialect.dbmsName));
    FUZZ_CHECK(rewritten == expected, std::string(dialect.dbmsName) + " in locale " +
                                          std::setlocale(LC_ALL, nullptr) + ": statement \"" +
                                          Printable(statement) + "\"\nrewritten \"" + Printable(rewritten) +
                                          "\"\nexpected \"" + Printable(expected) + "\"");
  }
}

void CheckEntityCode(const AttachmentRequest& request, const std::string& entityCode) {
  const std::string context = "type " + std::to_string(request.docType) + ", number \"" +
                              Printable(request.docNumber) + "\", line " + std::to_string(request.lineNumber) +
                              ": \"" + Printable(entityCode) + "\"";
  switch (request.docType) {
    case 322:
    case 323:
    case 325:
    case 343: {
      FUZZ_CHECK(entityCode.size() >= 13, context);
      for (const char c : entityCode) FUZZ_CHECK((c >= '0' && c <= '9') || c == '-', context);
      const int second = request.docType == 322 ? 0 : request.lineNumber;
      if (second >= 0 && second <= 9999) {
        char tail[8];
        std::snprintf(tail, sizeof tail, "%04d", second);
        FUZZ_CHECK(entityCode.compare(entityCode.size() - 4, 4, tail) == 0, context);
      }
      break;
    }
    default:
      FUZZ_CHECK(entityCode == request.docNumber, context);
  }
}

// A locale that is missing falls back to C, except where the test run must
// not pass without it (VARDOCKET_REQUIRE_LIVE=1, as in CI).
void UseLocale(unsigned char selector) {
  static const char* current = nullptr;
  static const char* const kLocales[] = {"C", "C.UTF-8", "zh_CN.GBK"};
  const char* wanted = kLocales[selector % 3];
  if (current == wanted) return;
  if (std::setlocale(LC_ALL, wanted) == nullptr) {
    const char* required = std::getenv("VARDOCKET_REQUIRE_LIVE");
    FUZZ_CHECK(required == nullptr || std::string(required) != "1",
               std::string("locale ") + wanted + " is not installed (scripts/install-packages.sh generates it)");
    std::setlocale(LC_ALL, "C");
  }
  current = wanted;
}

}  // namespace
}  // namespace vardocket::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardocket;
  using namespace vardocket::fuzz;
  if (size == 0) return 0;
  UseLocale(data[0]);
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    fields.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  fields.resize(7);

  AttachmentRequest request;
  request.firmCode = ConvertDecimal(fields[0]);
  request.docType = ConvertDecimal(fields[1]);
  request.docNumber = fields[2];
  request.fileName = fields[3];
  request.userName = fields[4];
  request.description = fields[5];
  request.lineNumber = fields[6].empty() ? 1 : ConvertDecimal(fields[6]);

  const std::string entityCode = ComposeEntityCode(request.docType, request.docNumber, request.lineNumber);
  CheckEntityCode(request, entityCode);

  const std::string firm = std::to_string(request.firmCode);
  const std::string type = std::to_string(request.docType);

  const ComposedStatement select = ComposeSelectStatement(request.fileName);
  CheckStatement(select, "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ?", {request.fileName});
  CheckExecuted(select, "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ?", {request.fileName});
  CheckRewrites(select.displayText, std::string::npos);
  CheckRewrites(select.executedText, std::string::npos);

  const ComposedStatement remove = ComposeDeleteStatement(request, entityCode);
  CheckStatement(remove,
                 "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = " + firm + " AND PRMY_TRNS_CLSS = " + type +
                     " and ENT_CODE_VAL = ? AND FILE_NAME = ?",
                 {entityCode, request.fileName});
  CheckExecuted(remove,
                "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = ? AND PRMY_TRNS_CLSS = ? and ENT_CODE_VAL = ? AND "
                "FILE_NAME = ?",
                {request.firmCode, request.docType, entityCode, request.fileName});
  CheckRewrites(remove.displayText, std::string::npos);
  CheckRewrites(remove.executedText, std::string::npos);

  const ComposedStatement insert = ComposeInsertStatement(request, entityCode);
  CheckStatement(insert,
                 "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, "
                 "LAST_UPD_DATE, RMRK) VALUES (" + firm + ", " + type + ", ?, ?, ?, SYSDATE, ?)",
                 {entityCode, request.fileName, request.userName, request.description});
  const std::string executedInsert =
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
      "RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?)";
  CheckExecuted(insert, executedInsert,
                {request.firmCode, request.docType, entityCode, request.fileName, request.userName,
                 request.description});
  // The bare SYSDATE follows the user name's literal and ", ".
  const std::size_t sysdateAt = ReadLikeSql(insert.displayText).literalEnds.at(2) + 2;
  FUZZ_CHECK(insert.displayText.compare(sysdateAt, 7, "SYSDATE") == 0,
             "statement \"" + Printable(insert.displayText) + "\"");
  CheckRewrites(insert.displayText, sysdateAt);
  CheckRewrites(insert.executedText, executedInsert.find("SYSDATE"));
  return 0;
}
