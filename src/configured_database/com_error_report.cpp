/*
 * Turns a _com_error into its multi-line report. Source and description pass through
 * PrintableErrorField for the fields the error does not carry.
 */
#include "configured_database/com_error_report.h"

#include "settings/messages.h"

namespace vardocket {

std::string FormatComErrorReport(const _com_error& error) {
  return std::string("CADODataBase Error:\n Code: ") + FormatErrorCode(error.Error()) + "\n Code meaning: " +
         error.ErrorMessage() + "\n Source: " + PrintableErrorField(error.Source()) +
         "\n Description: " + PrintableErrorField(error.Description()) + "\n";
}

}  // namespace vardocket
