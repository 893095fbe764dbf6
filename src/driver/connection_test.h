// Tries whether the database can be reached with the settings file's
// connection string and shows the outcome in one message. The outcome reaches
// a person through that message only; the call's exit status is 0 either way.
#pragma once

#include <string>

namespace vardocket {

struct ConnectionTestEnd {
  bool connected = false;
  std::string message;     // still to be shown
  std::string auditError;  // for the audit log; empty when connected
};

// The test up to its outcome, the connection closed again; the message is
// left for the caller to show.
ConnectionTestEnd TestConnectionToOutcome();

// The documented entry, kept for callers: TestConnectionToOutcome, then its
// message.
void TestConnection();

}  // namespace vardocket
