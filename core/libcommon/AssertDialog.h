#pragma once

#include <functional>

namespace fwk {

enum class AssertChoice { Continue, Quit };

// Shows a failed assertion and asks whether to go on. The core has no windows: the
// application installs a hook that shows a modal alert (message: the condition; details:
// "file:line"; buttons "Continue", the default, and "Quit"). An empty hook restores the
// default, which writes the same texts to stderr and continues.
using AssertDialogHook =
    std::function<AssertChoice(const char* file, int line, const char* condition)>;
void SetAssertDialogHook(AssertDialogHook hook);

// Asks through the hook; "Quit" ends the process with exit status 1.
void AssertDialog(const char* file, int line, const char* condition);

// Whether the environment variable "fwkAssertAbort" was set when the program loaded.
[[nodiscard]] bool AssertAbortRequested();

} // namespace fwk
