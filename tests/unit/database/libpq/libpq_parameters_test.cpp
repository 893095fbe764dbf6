// The libpq keywords that the COPY channel connects with, made from the ODBC
// connection string (and a DSN's odbc.ini entries) as the PostgreSQL ODBC
// driver reads them.
#include "database/libpq/libpq_parameters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vardocket::libpq {
namespace {

using Keywords = std::map<std::string, std::string>;

// The keywords that name where to connect and as whom.
Keywords Where(const ConnectionParameters& parameters) {
  // Copies only the seven keywords that say where to connect and as whom, so the expected maps
  // below leave out connect_timeout, client_encoding and anything else in the list; the list may
  // name a keyword more than once.
  Keywords where;
  for (const auto& [keyword, value] : parameters.keywords) {
    if (keyword == "host" || keyword == "port" || keyword == "dbname" || keyword == "user" ||
        keyword == "password" || keyword == "sslmode" || keyword == "target_session_attrs") {
      where[keyword] = value;  // a later one wins, as in libpq
    }
  }
  return where;
}

// Each case pairs a connection string with the keywords it must yield and with the ConnSettings
// text, which is kept apart from them. Key names match in any case (Server or servername, UID or
// username). A braced value keeps its semicolons, and "}}" inside it stands for one "}", so
// "{a;b}}c}" gives "a;b}c". Comma lists of hosts and ports pass through whole. pqopt is read as
// space-separated libpq options. An empty value adds no keyword.
TEST(LibpqParametersTest, ReadsTheDriversKeysInAnyCaseWithBracesAndHostLists) {
  struct Case {
    const char* connectionString;
    Keywords expected;
    const char* connSettings;
  };
  const Case cases[] = {
      {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5433;Database=t;UID=vd;PWD=vdpw",
       {{"host", "127.0.0.1"}, {"port", "5433"}, {"dbname", "t"}, {"user", "vd"}, {"password", "vdpw"}},
       ""},
      {"driver={PostgreSQL ANSI};servername=db;PORT=1;database=d;username=u;password={a;b}}c};sslmode=require",
       {{"host", "db"}, {"port", "1"}, {"dbname", "d"}, {"user", "u"}, {"password", "a;b}c"}, {"sslmode", "require"}},
       ""},
      {"Server=h1,h2;Port=5440,5441;Database=d;pqopt={target_session_attrs=read-write}",
       {{"host", "h1,h2"}, {"port", "5440,5441"}, {"dbname", "d"}, {"target_session_attrs", "read-write"}},
       ""},
      // pqopt's own options come last and win, as in the driver.
      {"Server=a;pqopt={host=b port=7}", {{"host", "b"}, {"port", "7"}}, ""},
      {"Server=a;ConnSettings={SET search_path TO s; SET TimeZone TO 'UTC'}", {{"host", "a"}},
       "SET search_path TO s; SET TimeZone TO 'UTC'"},
      // Empty values leave libpq's defaults.
      {"Server=;Port=;Database=d", {{"dbname", "d"}}, ""},
  };
  for (const Case& c : cases) {
    std::string reason;
    // The 15 is the connection timeout in seconds, as the connect_timeout test shows. The reader
    // is empty because no string here names a DSN. On failure the result is empty and reason says
    // why.
    const auto parameters = MakeConnectionParameters(c.connectionString, 15, reason, {});
    ASSERT_TRUE(parameters) << c.connectionString << ": " << reason;
    // Only the connection keywords are compared here; ConnSettings is checked on its own, because
    // it is a separate field and not a keyword.
    EXPECT_EQ(Where(*parameters), c.expected) << c.connectionString;
    EXPECT_EQ(parameters->connSettings, c.connSettings) << c.connectionString;
  }
}

// The reader answers from a map of odbc.ini entries and records the DSN it was asked about. The
// string's UID beats the DSN's Username. Every keyword the string leaves out, including
// target_session_attrs from the DSN's pqopt, comes from the entries.
TEST(LibpqParametersTest, TakesADsnsEntriesForTheKeysTheStringLeavesOut) {
  const std::map<std::string, std::string> odbcIni = {
      {"Servername", "dsnhost"}, {"Port", "6000"}, {"Database", "dsndb"}, {"Username", "dsnuser"},
      {"Password", "dsnpw"},     {"pqopt", "target_session_attrs=primary"}};
  std::string askedDsn;
  // Answers nullopt for a key that has no entry; askedDsn keeps the last DSN name passed in.
  const DsnEntryReader reader = [&](const std::string& dsn, const std::string& key) -> std::optional<std::string> {
    askedDsn = dsn;
    const auto entry = odbcIni.find(key);
    return entry == odbcIni.end() ? std::nullopt : std::optional<std::string>(entry->second);
  };
  std::string reason;
  const auto parameters = MakeConnectionParameters("DSN=erp;UID=stringuser", 15, reason, reader);
  ASSERT_TRUE(parameters) << reason;
  EXPECT_EQ(askedDsn, "erp");
  EXPECT_EQ(Where(*parameters), (Keywords{{"host", "dsnhost"},
                                          {"port", "6000"},
                                          {"dbname", "dsndb"},
                                          {"user", "stringuser"},
                                          {"password", "dsnpw"},
                                          {"target_session_attrs", "primary"}}));
  // The password also lands in its own field, apart from the keyword list; here it comes from the
  // DSN, since the string has no PWD.
  EXPECT_EQ(parameters->password, "dsnpw");
}

// A timeout of 7 becomes connect_timeout=7, while 0 adds no connect_timeout at all.
// client_encoding=auto is added as well.
TEST(LibpqParametersTest, WaitsToConnectAsLongAsTheConnectionTimeoutSays) {
  std::string reason;
  const auto limited = MakeConnectionParameters("Server=a", 7, reason, {});
  const auto unlimited = MakeConnectionParameters("Server=a", 0, reason, {});
  ASSERT_TRUE(limited && unlimited);
  // The keyword list is copied into maps for lookup by name. operator[] would make a missing key
  // read as empty, so the unlimited case uses contains instead.
  Keywords limitedKeywords(limited->keywords.begin(), limited->keywords.end());
  Keywords unlimitedKeywords(unlimited->keywords.begin(), unlimited->keywords.end());
  EXPECT_EQ(limitedKeywords["connect_timeout"], "7");
  EXPECT_FALSE(unlimitedKeywords.contains("connect_timeout"));
  EXPECT_EQ(limitedKeywords["client_encoding"], "auto");
}

// A pqopt naming an option libpq does not know makes the call fail. The reason must name pqopt yet
// keep the PWD value out of its text.
TEST(LibpqParametersTest, RefusesAPqoptThatIsNoListOfLibpqOptionsWithoutShowingThePassword) {
  std::string reason;
  EXPECT_FALSE(MakeConnectionParameters("PWD=secret;pqopt={nosuchoption=1}", 15, reason, {}));
  EXPECT_NE(reason.find("pqopt"), std::string::npos);
  EXPECT_EQ(reason.find("secret"), std::string::npos) << reason;
}

// Each occurrence turns into as many asterisks as the password has characters: "pwpw" holds "pw"
// twice and gives eight. An empty password leaves the text unchanged.
TEST(LibpqParametersTest, MasksEveryOccurrenceOfThePassword) {
  EXPECT_EQ(MaskPassword("a pw b pwpw", "pw"), "a **** b ********");
  EXPECT_EQ(MaskPassword("nothing here", ""), "nothing here");
}

}  // namespace
}  // namespace vardocket::libpq
