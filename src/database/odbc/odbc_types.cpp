/*
 * Maps HandleKind to ODBC handle-type constants and packs an integer attribute value into a
 * pointer.
 */
#include "database/odbc/odbc_types.h"

#include "database/odbc/odbc_headers.h"

namespace vardocket::odbc {

short SqlHandleType(HandleKind kind) {
  switch (kind) {
    case HandleKind::kEnvironment:
      return SQL_HANDLE_ENV;
    case HandleKind::kConnection:
      return SQL_HANDLE_DBC;
    case HandleKind::kStatement:
      return SQL_HANDLE_STMT;
  }
  // Reached only for a value outside the three enumerators.
  return SQL_HANDLE_STMT;
}

// Puts the integer into the pointer's bits, as integer attributes expect.
void* AttributeValue(long value) { return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)); }

}  // namespace vardocket::odbc
