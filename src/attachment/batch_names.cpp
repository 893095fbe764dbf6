#include "attachment/batch_names.h"

#include <algorithm>
#include <unordered_set>

#include "platform/ascii_text.h"

namespace vardocket {
namespace {

// Whether LooseFileNameKey leaves `fileName` as it is.
bool IsOwnLooseKey(std::string_view fileName) {
  if (!fileName.empty() && fileName.back() == ' ') return false;
  return std::ranges::none_of(fileName, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string LooseFileNameKey(std::string_view fileName) {
  while (!fileName.empty() && fileName.back() == ' ') fileName.remove_suffix(1);
  return LowerAscii(fileName);
}

BatchNames::BatchNames(std::span<const AttachmentRequest> requests) : requests(requests) {
  nameOf.reserve(requests.size());
  placeOf.reserve(requests.size());
  for (const AttachmentRequest& request : requests) {
    const auto [place, added] = placeOf.try_emplace(request.fileName, distinct.size());
    if (added) distinct.push_back(&request);
    nameOf.push_back(place->second);
  }
}

// A name that is its own key can only meet another name's key; keys are
// made only for the other names.
bool BatchNames::HasLookAlikes() const {
  std::unordered_set<std::string> keys;
  for (const auto& [name, index] : placeOf) {
    if (IsOwnLooseKey(name)) continue;
    std::string key = LooseFileNameKey(name);
    if (placeOf.contains(key) || !keys.insert(std::move(key)).second) return true;
  }
  return false;
}

std::vector<RegistrationOutcome> BatchNames::Outcomes(const std::vector<bool>& registered,
                                                     std::vector<const AttachmentRequest*>& added) const {
  std::vector<RegistrationOutcome> results(nameOf.size());
  const std::size_t first = added.size();
  for (std::size_t i = 0; i < nameOf.size(); ++i) {
    const bool isNew = distinct[nameOf[i]] == &requests[i] && !registered[nameOf[i]];
    results[i] = isNew ? RegistrationOutcome::kRegistered : RegistrationOutcome::kAlreadyRegistered;
    if (isNew) added.push_back(&requests[i]);
  }
  std::ranges::sort(added.begin() + static_cast<std::ptrdiff_t>(first), added.end(), {},
                    [](const AttachmentRequest* request) -> const std::string& { return request->fileName; });
  return results;
}

std::optional<std::size_t> BatchNames::PlaceOf(std::string_view name) const {
  const auto place = placeOf.find(name);
  if (place == placeOf.end()) return std::nullopt;
  return place->second;
}

}  // namespace vardocket
