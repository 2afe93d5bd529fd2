#pragma once

#include "core/libcommon/Singleton.h"

#include <cstddef>
#include <vector>

namespace Q {

class Object;

// Releases that wait for the next drain: the protocol client drains after every inbound
// packet it handles, and the data store's reset drains the pool to the end.
class AutoreleasePool final : public fwk::Singleton<AutoreleasePool> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    AutoreleasePool() = default;
    // Drains first.
    ~AutoreleasePool() override;

    void add(Object* object) { waiting_.push_back(object); }

    // Releases every waiting object once, in the order they were added. Objects
    // autoreleased while the drain runs are released by the same drain.
    void drain();

    [[nodiscard]] std::size_t size() const { return waiting_.size(); }

private:
    std::vector<Object*> waiting_;
};

} // namespace Q
