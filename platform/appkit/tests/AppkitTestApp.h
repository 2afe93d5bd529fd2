#pragma once

#include <QApplication>

#include <functional>

namespace appkittest {

// One widget application for the whole test program, on the offscreen platform, with the
// main queue bound to its event loop.
QApplication& app();

// Runs the event loop until done() holds; false when the guard ran out first (it only keeps
// a broken test from hanging).
bool runUntil(const std::function<bool()>& done, int guardMs = 5000);

// Runs the events waiting now, and the ones they post.
void settle();

} // namespace appkittest
