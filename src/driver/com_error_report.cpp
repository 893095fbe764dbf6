#include "driver/com_error_report.h"

#include <cstdint>
#include <cstdio>

#include "settings/messages.h"

namespace vardocket {

std::string FormatComErrorReport(const _com_error& error) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lx",
                static_cast<unsigned long>(static_cast<std::uint32_t>(error.Error())));
  return std::string("CADODataBase Error:\n Code: ") + code + "\n Code meaning: " +
         error.ErrorMessage() + "\n Source: " + PrintableErrorField(error.Source()) +
         "\n Description: " + PrintableErrorField(error.Description()) + "\n";
}

void ReportComError(const _com_error& error) { ShowMessage(FormatComErrorReport(error)); }

}  // namespace vardocket
