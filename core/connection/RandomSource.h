#pragma once

#include <functional>

namespace vexilon {

// The one door to the C library's rand() for the connection layer (the server-list shuffle,
// the body IVs): the draws keep their order and count, and tests put a fixed sequence in
// place of the generator.
class RandomSource final {
public:
    using Generator = std::function<int()>;

    // The next value: rand() unless a generator was set.
    [[nodiscard]] static int Draw();

    // Replaces the generator; an empty one restores rand().
    static void Set(Generator generator);

private:
    static Generator& generator();
};

// Sets a generator for the life of a scope.
class ScopedRandomSource final {
public:
    explicit ScopedRandomSource(RandomSource::Generator generator) {
        RandomSource::Set(std::move(generator));
    }
    ~ScopedRandomSource() { RandomSource::Set(nullptr); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};

} // namespace vexilon
