#include "platform/file_identity.h"

namespace vardocket {

bool IsSameFile(const std::optional<FileFacts>& first, const std::optional<FileFacts>& second) {
  return first && second && first->identity && second->identity && *first->identity == *second->identity;
}

}  // namespace vardocket
