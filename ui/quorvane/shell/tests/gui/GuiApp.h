#pragma once

#include <QApplication>

#include <functional>

namespace shellgui {

// The program's application object for the whole test program, on the offscreen platform.
QApplication& app();

// Runs the event loop until done() holds; false when the guard ran out first (it only keeps
// a broken test from hanging).
bool runUntil(const std::function<bool()>& done, int guardMs = 20000);

// Runs what is waiting now, and what that posts.
void settle();

} // namespace shellgui
