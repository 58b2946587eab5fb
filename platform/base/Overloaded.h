#pragma once

namespace kf {

// A visitor made of several lambdas, one per alternative: `std::visit(Overloaded{...}, v)`.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace kf
