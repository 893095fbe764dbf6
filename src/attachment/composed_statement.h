// A statement in its two forms: the text shown in the detailed log, with
// the values written in, and the text run, with a `?` for each value.
#pragma once

#include <string>

#include "database/statement_parameters.h"

namespace vardocket {

struct ComposedStatement {
  std::string displayText;
  std::string executedText;
  StatementParameters parameters;  // one per `?` of executedText
};

}  // namespace vardocket
