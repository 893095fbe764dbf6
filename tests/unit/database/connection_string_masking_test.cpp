// Passwords never appear in the texts that show a connection string.
#include "database/connection_string_masking.h"

#include <gtest/gtest.h>

namespace vardocket {
namespace {

TEST(MaskConnectionPasswordsTest, MasksEveryPasswordValueAndKeepsTheRest) {
  struct Case {
    const char* input;
    const char* masked;
  };
  const Case cases[] = {
      {"", ""},
      {"DSN=erp", "DSN=erp"},
      {"DSN=erp;UID=u;PWD=secret", "DSN=erp;UID=u;PWD=****"},
      {"PWD=secret;UID=u", "PWD=****;UID=u"},
      {"pwd=secret", "pwd=****"},
      {"Password=secret;", "Password=****;"},
      {"PaSsWoRd=secret", "PaSsWoRd=****"},
      {"UID=u; Pwd = se cret ;Server=db", "UID=u; Pwd =****;Server=db"},
      {"Driver={MariaDB Unicode};PWD={a;b}}c};UID=u", "Driver={MariaDB Unicode};PWD=****;UID=u"},
      {"PWD=a;Password=b", "PWD=****;Password=****"},
      {"PWD=", "PWD=****"},
      // Names that only look like the key, and values that name it, stay.
      {"PWDX=1;XPWD=2;UID=pwd", "PWDX=1;XPWD=2;UID=pwd"},
      {"Driver=SQLite3;Database=/var/lib/pwd=x.db", "Driver=SQLite3;Database=/var/lib/pwd=x.db"},
      // A piece without '=' is no key and stays as it is.
      {"junk;PWD=x", "junk;PWD=****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskConnectionPasswords(c.input), c.masked) << "input: " << c.input;
  }
}

// Strings of odd shapes, read differently by different drivers: whoever could
// take a password from them, the password is not shown.
TEST(MaskConnectionPasswordsTest, MasksPasswordsInStringsOfEveryShape) {
  struct Case {
    const char* input;
    const char* masked;
  };
  const Case cases[] = {
      // A brace that never closes swallows the rest into one value for us,
      // while a driver may still read the pairs inside it.
      {"Database={atk;UID=vd;PWD=vdpw", "Database={atk;UID=vd;PWD=****"},
      {"Driver={MariaDB Unicode;Server=db;Password=vdpw;Port=3306", "Driver={MariaDB Unicode;Server=db;Password=****;Port=3306"},
      // A password whose own brace never closes: the rest of the string may be it.
      {"UID=vd;PWD={vd;pw;Server=db", "UID=vd;PWD=****"},
      // A password key inside a closed braced value.
      {"Database={a;PWD=vdpw};UID=u", "Database={a;PWD=****;UID=u"},
      {"Driver={PWD=vdpw};UID=u", "Driver={PWD=****;UID=u"},
      {"Driver={PostgreSQL Unicode;Password=S3cretT};Server=db", "Driver={PostgreSQL Unicode;Password=****;Server=db"},
      // Stray closing braces, blanks and line ends around keys.
      {"Server=}}db};PWD=vdpw", "Server=}}db};PWD=****"},
      {"UID=vd;\n PWD\t=\tvdpw", "UID=vd;\n PWD\t=****"},
      {";;PWD=vdpw;;", ";;PWD=****;;"},
      {"PWD=a;PWD=b", "PWD=****;PWD=****"},
      // Braced password with an escaped brace, then more pairs.
      {"PWD={vd}}pw};UID=u", "PWD=****;UID=u"},
      // Only a key followed by '=' is one.
      {"Database={atk;PWD", "Database={atk;PWD"},
      {"PWD", "PWD"},
      {"PWD =", "PWD =****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskConnectionPasswords(c.input), c.masked) << "input: " << c.input;
  }
}

// A driver's message may echo a piece of the string that holds the password.
TEST(MaskEchoedPasswordsTest, MasksPasswordValuesWhereverTheMessageEchoesThem) {
  struct Case {
    const char* connectionString;
    const char* message;
    const char* masked;
  };
  const Case cases[] = {
      {"Driver={MariaDB Unicode;UID=vd;Password=vdpw", "Can't open lib 'MariaDB Unicode;UID=vd;Password=vdpw' : file not found",
       "Can't open lib 'MariaDB Unicode;UID=vd;Password=****' : file not found"},
      {"DSN=x;PWD={vd;pw}}x};UID=u", "value {vd;pw}}x} or vd;pw}x or vd;pw}x again",
       "value **** or **** or **** again"},
      {"DSN=x;PWD={vdpw", "no brace: vdpw, brace: {vdpw", "no brace: ****, brace: ****"},
      {"DSN=x;PWD=vdpw;PWD=other", "vdpw other vdpwother", "**** **** ********"},
      // A password inside another key's braced value: the driver manager
      // takes the whole brace for the driver's name and repeats it without
      // the closing brace ("}}" read as one brace).
      {"Driver={PostgreSQL Unicode;Password=S3cretT};Server=db",
       "[unixODBC][Driver Manager]Can't open lib 'PostgreSQL Unicode;Password=S3cretT' : file not found",
       "[unixODBC][Driver Manager]Can't open lib 'PostgreSQL Unicode;Password=****' : file not found"},
      {"Driver={MariaDB Unicode;PWD=S3cretT}", "Can't open lib 'MariaDB Unicode;PWD=S3cretT'",
       "Can't open lib 'MariaDB Unicode;PWD=****'"},
      {"Driver={x; Pwd = S3cretT };UID=u", "lib 'x; Pwd = S3cretT ' or S3cretT }", "lib 'x; Pwd = **** ' or ****"},
      {"Driver={x;PWD=S3c}}retT};UID=u", "lib 'x;PWD=S3c}retT' or S3c}}retT}", "lib 'x;PWD=****' or ****"},
      // Braced inside braces: the inner value with and without its braces.
      {"Driver={x;PWD={S3cretT}}}", "lib 'x;PWD={S3cretT}' or S3cretT", "lib 'x;PWD=****' or ****"},
      {"DSN=x;PWD={S3cretT}", "{S3cretT} or S3cretT", "**** or ****"},
      // Nothing to mask: no password, an empty one, or a message without it.
      {"DSN=x;UID=vd", "Data source name not found: x", "Data source name not found: x"},
      {"DSN=x;PWD=", "Data source name not found: x", "Data source name not found: x"},
      {"DSN=x;PWD=vdpw", "Access denied for user 'vd'", "Access denied for user 'vd'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskEchoedPasswords(c.message, c.connectionString), c.masked) << "string: " << c.connectionString;
  }
}

}  // namespace
}  // namespace vardocket
