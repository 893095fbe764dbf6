// Tries whether the database can be reached with the settings file's
// connection string and shows the outcome in one message. The outcome reaches
// a person through that message only; the call's exit status is 0 either way.
#pragma once

namespace vardocket {

void TestConnection();

}  // namespace vardocket
