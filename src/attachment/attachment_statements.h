// The texts a registration sends to the database: the entity code stored in
// ENT_CODE_VAL, and the DELETE, SELECT and INSERT on DOCUMENTS_MNG. Pure text
// work: nothing is opened, read or validated here.
//
// Request texts go into SQL string literals with every single quote written
// twice, so any text is stored exactly as given and can never end its literal.
#pragma once

#include <cstdint>
#include <string>

#include "attachment/attachment_request.h"

namespace vardocket {

// Types 322, 323, 325 and 343: the document number's decimal value in nine
// places and the line number (0 for 322) in four; any other type: the document
// number unchanged.
std::string ComposeEntityCode(std::int32_t docType, const std::string& docNumber,
                              std::int32_t lineNumber);

std::string ComposeDeleteStatement(const AttachmentRequest& request, const std::string& entityCode);
std::string ComposeSelectStatement(const std::string& fileName);
std::string ComposeInsertStatement(const AttachmentRequest& request, const std::string& entityCode);

// `text` as the inside of an SQL string literal: each ' doubled.
std::string EscapeSqlLiteral(const std::string& text);

}  // namespace vardocket
