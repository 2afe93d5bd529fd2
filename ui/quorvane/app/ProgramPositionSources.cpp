/*
 * Registers its own member as the process's position sources, so destruction withdraws it before
 * that member goes.
 */
#include "ui/quorvane/app/ProgramPositionSources.h"

#include <utility>

namespace app {

ProgramPositionSources::ProgramPositionSources(QByteArray log) : log_(std::move(log)) {
    platform::location::bindPositionSources(&sources_);
}

ProgramPositionSources::~ProgramPositionSources() {
    platform::location::bindPositionSources(nullptr);
}

} // namespace app
