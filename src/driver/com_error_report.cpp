#include "driver/com_error_report.h"

#include "settings/messages.h"

namespace vardocket {

void ReportComError(const _com_error& error) { ShowMessage(FormatComErrorReport(error)); }

}  // namespace vardocket
