/*
 * Counts arrived bytes up to the free room; a buffer of size zero is never whole.
 */
#include "platform/media/BufferAssembler.h"

#include <algorithm>

namespace media {

bool BufferAssembler::commit(std::size_t count) {
    filled_ += std::min(count, room());
    return !bytes_.empty() && filled_ == bytes_.size();
}

} // namespace media
