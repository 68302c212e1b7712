#pragma once

namespace tavrel::engine
{
// Raises the engine's restore counter while it lives: parameter writes meanwhile
// are the program's, not the user's touches. `Engine` is the engine or one of the
// narrow interfaces its collaborators hold; it offers beginInternalChange and
// endInternalChange. Message thread.
template <typename Engine>
class InternalChangeScope
{
public:
    explicit InternalChangeScope(Engine& e) noexcept : engine(e) { engine.beginInternalChange(); }
    ~InternalChangeScope() { engine.endInternalChange(); }
    InternalChangeScope(const InternalChangeScope&) = delete;
    InternalChangeScope& operator=(const InternalChangeScope&) = delete;

private:
    Engine& engine;
};
} // namespace tavrel::engine
