/*
 * Passes a failed assertion to the installed hook, or to stderr when the hook is empty, and ends
 * the process if the answer is Quit.
 */
#include "core/libcommon/AssertDialog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fwk {

namespace {

// Read once during static initialization, so later changes to the environment have no effect.
const bool assertAbortAtLoad = std::getenv("fwkAssertAbort") != nullptr;

AssertChoice writeToStderr(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s\n%s:%d\n", condition ? condition : "", file ? file : "", line);
    return AssertChoice::Continue;
}

// The local static is built on first use, so a hook can be installed even during static
// initialization.
AssertDialogHook& currentHook() {
    static AssertDialogHook hook;
    return hook;
}

} // namespace

void SetAssertDialogHook(AssertDialogHook hook) {
    currentHook() = std::move(hook);
}

void AssertDialog(const char* file, int line, const char* condition) {
    const AssertDialogHook& hook = currentHook();
    const AssertChoice choice =
        hook ? hook(file, line, condition) : writeToStderr(file, line, condition);
    if (choice == AssertChoice::Quit) {
        std::exit(1);
    }
}

bool AssertAbortRequested() {
    return assertAbortAtLoad;
}

} // namespace fwk
