#include "database/connection_string_masking.h"

#include "database/connection_string_pairs.h"

namespace vardocket {

std::string MaskConnectionPasswords(const std::string& connectionString) {
  std::string masked = connectionString;
  const std::vector<ConnectionStringPair> pairs = SplitConnectionString(connectionString);
  // From the back, so the offsets of the pairs before stay valid.
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
    if (ConnectionStringKeyIs(pair->key, "PWD") || ConnectionStringKeyIs(pair->key, "Password")) {
      masked.replace(pair->valueBegin, pair->valueEnd - pair->valueBegin, "****");
    }
  }
  return masked;
}

}  // namespace vardocket
