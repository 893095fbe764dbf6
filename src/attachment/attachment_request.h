// The parsed arguments of one call: what to register or roll back.
#pragma once

#include <cstdint>
#include <string>

namespace vardocket {

struct AttachmentRequest {
  std::int32_t firmCode = 0;
  std::int32_t docType = 0;
  std::string docNumber;
  std::string fileName;
  std::string userName;
  std::string description;
  std::int32_t lineNumber = 1;
  bool rollback = false;
};

}  // namespace vardocket
