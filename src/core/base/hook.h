#pragma once

namespace nivora {

template <class Signature>
class Hook;

/// A call from a lower layer into a higher one. The lower layer declares it and app/wiring/ connects it
/// before any thread starts. Unconnected, as in a test of the lower layer, it does nothing and gives zero.
template <class Result, class... Arguments>
class Hook<Result(Arguments...)> {
public:
    using Target = Result (*)(Arguments...);

    void connect(Target target) { target_ = target; }

    bool connected() const { return target_ != nullptr; }

    Result operator()(Arguments... arguments) const { return target_ ? target_(arguments...) : Result(); }

private:
    Target target_ = nullptr;
};

} // namespace nivora
