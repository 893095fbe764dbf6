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

}  // namespace
}  // namespace vardocket
