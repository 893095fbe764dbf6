// A value, or the failure that kept it from being made. The layers above the
// data-access component (the configured database, the registration rule,
// the import's database side) hand failures back this way, one kind of
// return for every call that can fail, rather than through out-parameters,
// optional messages or flags set beside a value. Failures below them travel
// as _com_error.
#pragma once

#include <utility>
#include <variant>

namespace vardocket {

// The value of a call that returns nothing but whether it failed.
struct Done {};

// A failure on its way into a Result, marked apart from a value of the same
// type: `return Failure{text};`.
template <typename F>
struct Failure {
  F failure;
};
template <typename F>
Failure(F) -> Failure<F>;

template <typename Value, typename F>
class [[nodiscard]] Result {
 public:
  // Implicit both: `return value;` and `return Failure{why};` read as they mean.
  Result(Value value) : state(std::in_place_index<0>, std::move(value)) {}
  template <typename Given>
  Result(Failure<Given> failed) : state(std::in_place_index<1>, F(std::move(failed.failure))) {}

  bool Ok() const { return state.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // REQUIRES: Ok().
  Value& operator*() { return std::get<0>(state); }
  const Value& operator*() const { return std::get<0>(state); }
  Value* operator->() { return &std::get<0>(state); }
  const Value* operator->() const { return &std::get<0>(state); }

  // REQUIRES: !Ok().
  const F& Error() const { return std::get<1>(state); }

 private:
  std::variant<Value, F> state;
};

}  // namespace vardocket
