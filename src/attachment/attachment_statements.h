// The texts a registration sends to the database: the entity code stored in
// ENT_CODE_VAL, and the DELETE, SELECT and INSERT on DOCUMENTS_MNG. Pure text
// work: nothing is opened, read or validated here.
//
// Each statement comes in two forms. The one shown to people (the detailed
// log, failure messages) has the request's values written in: numbers as
// they are, texts between single quotes with every ' written twice. The one
// that runs has a `?` in each of those places and the values beside it, in
// order, so the database receives every number and text as a bound value
// that no server setting can read as SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "attachment/attachment_request.h"
#include "attachment/composed_statement.h"

namespace vardocket {

// True for the types whose entity code is made of the document number's
// decimal value (322, 323, 325 and 343); every other type keeps the document
// number as its text.
bool EntityCodeReadsDocNumber(std::int32_t docType);

// Types 322, 323, 325 and 343: the document number's decimal value in nine
// places and the line number (0 for 322) in four; any other type: the document
// number unchanged.
std::string ComposeEntityCode(std::int32_t docType, const std::string& docNumber,
                              std::int32_t lineNumber);

ComposedStatement ComposeDeleteStatement(const AttachmentRequest& request, const std::string& entityCode);
ComposedStatement ComposeSelectStatement(const std::string& fileName);
// The row that the DELETE of `request` removes, as a query: whether a
// rollback whose answer was lost took effect.
ComposedStatement ComposeRegisteredRowQuery(const AttachmentRequest& request, const std::string& entityCode);
ComposedStatement ComposeInsertStatement(const AttachmentRequest& request, const std::string& entityCode);

}  // namespace vardocket
