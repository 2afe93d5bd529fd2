#include "core/connection/RandomSource.h"

#include <cstdlib>
#include <utility>

namespace vexilon {

RandomSource::Generator& RandomSource::generator() {
    static Generator current;
    return current;
}

int RandomSource::Draw() {
    const Generator& current = generator();
    if (current) {
        return current();
    }
    // The process seeds the C generator with the time when the protocol client is made.
    return std::rand(); // NOLINT(cert-msc30-c, cert-msc50-cpp)
}

void RandomSource::Set(Generator generator_) {
    generator() = std::move(generator_);
}

} // namespace vexilon
