// From ODBC diagnostics to the _com_error callers see: the HRESULT table, the
// reporting component, and the description. The diagnostics are the ones the
// Debian drivers really give (recorded from live runs).
#include "database/odbc/odbc_diagnostics.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/odbc/sqlstate_map.h"

namespace vardocket::odbc {
namespace {

// Each row is a diagnostic as a driver reports it, with its SQLSTATE, native code, component and
// text, plus the HRESULT expected. SQLSTATE mostly decides: 42000 is a command text error even for
// a denied database, not an authentication failure. HY000 depends on the component. From SQLite,
// native 19 is a constraint and 5 (locked) is a timeout. Native 1 is a missing table or a syntax
// error, according to the text. The same HY000 19 from another component stays kE_FAIL. Connection
// failures and unknown or empty states give kE_FAIL.
TEST(MapDiagnosticToHresultTest, EveryRowOfTheTable) {
  struct Case {
    const char* state;
    long native;
    const char* source;
    const char* body;
    HRESULT expected;
  };
  const Case cases[] = {
      {"42S02", 1146, "10.11.19-MariaDB-0+deb12u1", "Table 'vardocket.NOPE' doesn't exist", kTableNotFound},
      {"42P01", 1, "psqlodbcw.so", "ERROR: relation \"nope\" does not exist", kTableNotFound},
      {"HY000", 1, "SQLite", "no such table: NOPE (1)", kTableNotFound},
      {"42000", 1064, "10.11.19-MariaDB-0+deb12u1", "You have an error in your SQL syntax", kCommandTextError},
      {"42601", 1, "psqlodbcw.so", "ERROR: syntax error at or near \"SELEC\"", kCommandTextError},
      {"HY000", 1, "SQLite", "near \"SELEC\": syntax error (1)", kCommandTextError},
      {"42000", 1044, "ma-3.1.15", "Access denied for user 'vd'@'localhost' to database 'nodb'", kCommandTextError},
      {"23000", 1062, "10.11.19-MariaDB-0+deb12u1", "Duplicate entry 'x' for key 'T1A'", kIntegrityViolation},
      {"23505", 1, "psqlodbcw.so", "ERROR: duplicate key value violates unique constraint", kIntegrityViolation},
      {"HY000", 19, "SQLite", "UNIQUE constraint failed: T1.A (19)", kIntegrityViolation},
      {"28000", 1045, "ma-3.1.15", "Access denied for user 'vd'@'localhost' (using password: YES)", kAuthenticationFailed},
      {"28P01", 0, "Driver", "password authentication failed", kAuthenticationFailed},
      {"22001", 1406, "10.11.19-MariaDB-0+deb12u1", "Data too long for column 'A' at row 1", kDataTooLong},
      {"HYT00", 0, "Driver", "Timeout expired", kTimeoutExpired},
      {"HYT01", 0, "Driver", "Connection timeout expired", kTimeoutExpired},
      {"HY000", 5, "SQLite", "database is locked (5)", kTimeoutExpired},
      // Connection failures and everything unmapped: unspecified error.
      {"08001", 101, "PostgreSQL Unicode", "connection to server failed: Connection refused", kE_FAIL},
      {"08S01", 2013, "ma-3.1.15", "Lost connection to server during query", kE_FAIL},
      {"HY000", 2002, "ma-3.1.15", "Can't connect to server on '127.0.0.1' (115)", kE_FAIL},
      {"01000", 0, "unixODBC Driver Manager", "Can't open lib 'No Such Driver' : file not found", kE_FAIL},
      {"IM002", 0, "unixODBC Driver Manager", "Data source name not found", kE_FAIL},
      {"HY000", 14, "SQLite", "connect failed", kE_FAIL},
      {"57P01", 1, "psqlodbcw.so", "FATAL: terminating connection due to administrator command", kE_FAIL},
      // SQLite's own numbers mean nothing coming from another component.
      {"HY000", 19, "ma-3.1.15", "something", kE_FAIL},
      {"", 0, "", "", kE_FAIL},
  };
  for (const Case& c : cases) {
    // Here the component is its own field of the record; the MakeOdbcError tests give it inside
    // the text as a bracketed tag instead.
    EXPECT_EQ(MapDiagnosticToHresult({c.state, c.native, c.source, c.body}), c.expected)
        << c.state << "|" << c.native << "|" << c.source << "|" << c.body;
  }
}

// Each row gives state, native code and component with the failure kind expected. Native 1213 is a
// conflict under either 40001 or HY000. 08S01 is a lost connection except with native 1047, which
// gives kOther. HY000 2006 is a lost connection from ma-3.1.15 but kOther from SQLite. SQLite's
// 13, 8 and 10 and the listed codes of the other two products mean the database cannot store.
TEST(ClassifyDiagnosticTest, WhatAFailureMeansForItsStatement) {
  struct Case {
    const char* state;
    long native;
    const char* source;
    DatabaseFailure expected;
  };
  const Case cases[] = {
      // A Galera certification conflict and a plain InnoDB deadlock look alike.
      {"40001", 1213, "10.11.14-MariaDB-0+deb12u2", DatabaseFailure::kTransactionConflict},
      {"HY000", 1213, "ma-3.1.15", DatabaseFailure::kTransactionConflict},
      {"40001", 1, "psqlodbcw.so", DatabaseFailure::kTransactionConflict},
      {"40P01", 1, "psqlodbcw.so", DatabaseFailure::kTransactionConflict},
      {"08S01", 1, "psqlodbcw.so", DatabaseFailure::kConnectionLost},
      {"08S01", 2013, "ma-3.1.15", DatabaseFailure::kConnectionLost},
      {"HY000", 2006, "ma-3.1.15", DatabaseFailure::kConnectionLost},
      {"HY000", 2013, "ma-3.1.15", DatabaseFailure::kConnectionLost},
      {"57P01", 1, "psqlodbcw.so", DatabaseFailure::kConnectionLost},
      {"57P02", 1, "psqlodbcw.so", DatabaseFailure::kConnectionLost},
      // A Galera node that is not ready refuses the statement under a connection class.
      {"08S01", 1047, "ma-3.1.15", DatabaseFailure::kOther},
      // A lock wait that ran out, a refusal and a busy SQLite file are no conflict to retry.
      {"HY000", 1205, "ma-3.1.15", DatabaseFailure::kOther},
      {"23505", 1, "psqlodbcw.so", DatabaseFailure::kOther},
      {"57014", 1, "psqlodbcw.so", DatabaseFailure::kOther},
      // SQLite's result codes are not other products' numbers (2006 would be a lost MariaDB link).
      {"HY000", 2006, "SQLite", DatabaseFailure::kOther},
      {"HY000", 5, "SQLite", DatabaseFailure::kOther},
      // A database that cannot store anything: full, read-only, failing storage.
      {"HY000", 13, "SQLite", DatabaseFailure::kCannotStore},
      {"HY000", 8, "SQLite", DatabaseFailure::kCannotStore},
      {"HY000", 10, "SQLite", DatabaseFailure::kCannotStore},
      {"53100", 7, "psqlodbcw.so", DatabaseFailure::kCannotStore},
      {"25006", 7, "psqlodbcw.so", DatabaseFailure::kCannotStore},
      {"HY000", 1021, "ma-3.1.15", DatabaseFailure::kCannotStore},
      {"HY000", 1114, "ma-3.1.15", DatabaseFailure::kCannotStore},
  };
  for (const Case& c : cases) {
    // The text is passed empty, so every kind here is decided by state, native code and component
    // alone.
    EXPECT_EQ(ClassifyDiagnostic({c.state, c.native, c.source, ""}), c.expected)
        << c.state << "|" << c.native << "|" << c.source;
  }
}

// The records go in the order the driver gave them, plus a fallback source. The 01000 warning
// comes first, but the 40001 record after it sets the kind.
TEST(MakeOdbcErrorTest, TheDecidingRecordSetsTheFailureKind) {
  const _com_error error = MakeOdbcError(
      {{"01000", -1, "WARNING: something"}, {"40001", 1213, "[ma-3.1.15]Deadlock found when trying to get lock"}},
      "fallback");
  EXPECT_EQ(error.Failure(), DatabaseFailure::kTransactionConflict);
  // The component that reported it counts too: SQLite's own code for a full
  // disk, which would be no such thing from another product.
  EXPECT_EQ(MakeOdbcError({{"HY000", 13, "[SQLite]database or disk is full (13)"}}, "fallback").Failure(),
            DatabaseFailure::kCannotStore);
  // Same state and native code as the line above; only the tag differs, and the kind falls to
  // kOther.
  EXPECT_EQ(MakeOdbcError({{"HY000", 13, "[ma-3.1.15]Can't create table"}}, "fallback").Failure(),
            DatabaseFailure::kOther);
}

// The component is the last of the leading bracketed tags, the innermost one. [unixODBC][Driver
// Manager] instead yields the two names joined by a space. Text that does not start with a closed
// tag gives an empty string, even when brackets appear later in it.
TEST(ReportingComponentTest, InnermostTagOfTheText) {
  struct Case {
    const char* message;
    const char* component;
  };
  const Case cases[] = {
      {"[SQLite]no such table: NOPE (1)", "SQLite"},
      {"[ma-3.1.15]Access denied for user", "ma-3.1.15"},
      {"[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]Duplicate entry", "10.11.19-MariaDB-0+deb12u1"},
      {"[unixODBC][Driver Manager]Can't open lib 'x' : file not found", "unixODBC Driver Manager"},
      {"ERROR: relation \"nope\" does not exist;\nError while executing the query", ""},
      {"text with [brackets] later", ""},
      {"[unclosed tag", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportingComponent(c.message), c.component) << "message: " << c.message;
  }
}

// The description is the record's text, inner line break kept, followed by the SQLSTATE and native
// code in parentheses. The text carries no tag, so Source is the fallback passed as the second
// argument.
TEST(MakeOdbcErrorTest, DescriptionIsTheTextFollowedByStateAndNativeCode) {
  const _com_error error = MakeOdbcError({{"42P01", 1,
                                           "ERROR: relation \"nope\" does not exist;\nError while executing the "
                                           "query"}},
                                         "psqlodbcw.so");
  EXPECT_EQ(error.Error(), kTableNotFound);
  EXPECT_EQ(error.Source(), "psqlodbcw.so");
  EXPECT_EQ(error.Description(),
            "ERROR: relation \"nope\" does not exist;\nError while executing the query (SQLSTATE 42P01, native error 1)");
}

// A tag gives Source its component and the fallback is not used. The trailing newline is dropped
// before the suffix is added, so the suffix follows the text on the same line.
TEST(MakeOdbcErrorTest, TaggedTextNamesItsComponentAndTrailingLineEndsGo) {
  const _com_error error =
      MakeOdbcError({{"28000", 1045, "[ma-3.1.15]Access denied for user 'vd'@'localhost' (using password: YES)\n"}},
                    "MariaDB Unicode");
  EXPECT_EQ(error.Error(), kAuthenticationFailed);
  EXPECT_EQ(error.Source(), "ma-3.1.15");
  EXPECT_EQ(error.Description(),
            "[ma-3.1.15]Access denied for user 'vd'@'localhost' (using password: YES) (SQLSTATE 28000, native error "
            "1045)");
}

// The description lists every record, one per line, each with its own suffix. Code and Source come
// from the first record whose state is not a 01 warning.
TEST(MakeOdbcErrorTest, FirstRecordThatIsNoWarningDecidesAndAllAreDescribed) {
  const _com_error error = MakeOdbcError(
      {{"01004", 0, "[Driver]String data, right truncated"}, {"23505", 7, "[Server]duplicate key"}}, "fallback");
  EXPECT_EQ(error.Error(), kIntegrityViolation);
  EXPECT_EQ(error.Source(), "Server");
  EXPECT_EQ(error.Description(),
            "[Driver]String data, right truncated (SQLSTATE 01004, native error 0)\n"
            "[Server]duplicate key (SQLSTATE 23505, native error 7)");
}

// Drivers add follow-up records to the one that tells what went wrong (the
// driver manager's general error after a driver's own, a lost session after
// a failed statement): the first error is the cause, whatever follows it.
TEST(MakeOdbcErrorTest, FirstOfSeveralErrorsDecidesCodeAndSource) {
  // Each case lists records in driver order with the HRESULT and Source expected. When a general
  // HY000 error comes first it decides, so the code is kE_FAIL even though a missing table
  // follows. A later lost session or data error never replaces an earlier error.
  const struct {
    const char* name;
    std::vector<DiagnosticRecord> records;
    HRESULT expected;
    std::string source;
  } cases[] = {
      {"missing table, then a general error",
       {{"42S02", 1146, "[ma-3.1.15][10.11.19-MariaDB]Table 'vardocket.NOPE' doesn't exist"},
        {"HY000", 0, "[unixODBC][Driver Manager]General error"}},
       kTableNotFound, "10.11.19-MariaDB"},
      {"general error, then a missing table",
       {{"HY000", 0, "[unixODBC][Driver Manager]General error"},
        {"42S02", 1146, "[ma-3.1.15][10.11.19-MariaDB]Table 'vardocket.NOPE' doesn't exist"}},
       kE_FAIL, "unixODBC Driver Manager"},
      {"warning, duplicate key, then a lost session",
       {{"01000", 0, "[Driver]note"},
        {"23505", 7, "[Server]duplicate key"},
        {"08S01", 2013, "[ma-3.1.15]Lost connection to server during query"}},
       kIntegrityViolation, "Server"},
      {"syntax error, then a string too long",
       {{"42000", 1064, "[Server]You have an error in your SQL syntax"}, {"22001", 1406, "[Other]Data too long"}},
       kCommandTextError, "Server"},
  };
  for (const auto& c : cases) {
    const _com_error error = MakeOdbcError(c.records, "fallback");
    EXPECT_EQ(error.Error(), c.expected) << c.name;
    EXPECT_EQ(error.Source(), c.source) << c.name;
  }
}

// With nothing but warnings, the first warning still decides: 01000 maps to kE_FAIL and Source
// comes from its tag, not the fallback.
TEST(MakeOdbcErrorTest, OnlyWarningsStillFailWithTheFirstOne) {
  // The driver manager reports a missing driver library as 01000 with SQL_ERROR.
  const _com_error error = MakeOdbcError(
      {{"01000", 0, "[unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found"}}, "No Such Driver");
  EXPECT_EQ(error.Error(), kE_FAIL);
  EXPECT_EQ(error.Source(), "unixODBC Driver Manager");
}

// An empty record list still gives kE_FAIL, but with no Source and no Description; the fallback is
// not used.
TEST(MakeOdbcErrorTest, NoDiagnosticsMeansNoErrorInformation) {
  const _com_error error = MakeOdbcError({}, "fallback");
  EXPECT_EQ(error.Error(), kE_FAIL);
  EXPECT_FALSE(error.Source().has_value());
  EXPECT_FALSE(error.Description().has_value());
}

}  // namespace
}  // namespace vardocket::odbc
