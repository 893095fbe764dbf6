// The file names of a batch: each distinct name once, in the order of its
// first request, and whether two of them may be one name to a table that
// compares names loosely (folding case or ignoring trailing spaces).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attachment/attachment_request.h"
#include "attachment/register_attachment.h"

namespace vardocket {

// `fileName` as a table that ignores ASCII case and trailing spaces sees it.
std::string LooseFileNameKey(std::string_view fileName);

class BatchNames {
 public:
  // REQUIRES: `requests` outlive the object.
  explicit BatchNames(std::span<const AttachmentRequest> requests);

  // Whether two of the names differ only in ASCII case or trailing spaces.
  bool HasLookAlikes() const;
  // The first request of each name, in the order of the batch.
  std::span<const AttachmentRequest* const> Distinct() const { return distinct; }
  // The place in Distinct() of the name, byte for byte; none for a name
  // not in the batch.
  std::optional<std::size_t> PlaceOf(std::string_view name) const;
  // The place in Distinct() of request `index`'s name.
  std::size_t PlaceOfRequest(std::size_t index) const { return nameOf[index]; }
  // Each request's outcome once the table is known to hold the names
  // marked in `registered` (by place in Distinct()): the first request of
  // any other name is new, every other one already registered. The new
  // ones are appended to `added` in the order of their file names, so that
  // two imports at once take the unique index's locks in one order.
  std::vector<RegistrationOutcome> Outcomes(const std::vector<bool>& registered,
                                            std::vector<const AttachmentRequest*>& added) const;

 private:
  std::span<const AttachmentRequest> requests;
  std::unordered_map<std::string_view, std::size_t> placeOf;
  std::vector<const AttachmentRequest*> distinct;
  std::vector<std::size_t> nameOf;
};

}  // namespace vardocket
