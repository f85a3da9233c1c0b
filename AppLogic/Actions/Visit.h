#pragma once
// One lambda per case: std::visit(Overloaded{...}, action.value).
namespace zt {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace zt
