/*
 * Builds each refused-operation error from one fixed code and one fixed text, with the caller's
 * object name as its source, so a given state always yields the same error.
 */
#include "database/odbc/object_state_errors.h"

namespace vardocket::odbc {

_com_error ObjectClosedError(const std::string& object) {
  return _com_error(kObjectClosed, object, "Operation is not allowed when the object is closed.");
}

_com_error ObjectOpenError(const std::string& object) {
  return _com_error(kObjectOpen, object, "Operation is not allowed when the object is open.");
}

_com_error InvalidConnectionError(const std::string& object) {
  return _com_error(kInvalidConnection, object,
                    "The connection cannot be used to perform this operation. It is either closed or invalid "
                    "in this context.");
}

// One code and text cover BOF, EOF and a deleted record; callers cannot tell these apart.
_com_error NoCurrentRecordError(const std::string& object) {
  return _com_error(kNoCurrentRecord, object,
                    "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
                    "requires a current record.");
}

// Serves a bad name and a bad ordinal alike.
_com_error ItemNotFoundError(const std::string& object) {
  return _com_error(kItemNotFound, object,
                    "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

}  // namespace vardocket::odbc
