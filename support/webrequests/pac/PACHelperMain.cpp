// quorvane-pac: evaluates one proxy auto-configuration script for one URL, away from the
// program. Standard input holds the URL on its first line and then the script; the answer
// text goes to standard output. Once the engine is ready, the process's address space is
// limited to what it then uses plus the script's memory limit, so that a script that takes
// memory fails here and not in the program.
//
// Exit codes: 0 an answer, 2 no answer, 3 unreadable input, 4 out of memory.

#include "support/webrequests/WRProxySettings.h"
#include "support/webrequests/pac/WRPACEngine.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The script and the URL are what the program fetched; nothing sensible comes near this.
constexpr std::size_t kMaxInputBytes = 16 * 1024 * 1024;

// The size of the process's address space now, in bytes; 0 when it cannot be read.
unsigned long long addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages)) {
        return 0;
    }
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

void limitMemory() {
    const unsigned long long inUse = addressSpaceInUse();
    if (inUse == 0) {
        return;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) {
        return;
    }
    const rlim_t wanted = static_cast<rlim_t>(
        inUse + static_cast<unsigned long long>(webrequests::WRPACScript::kMemoryLimitBytes));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) {
        return; // already tighter
    }
    limit.rlim_cur = wanted;
    limit.rlim_max = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer an allocation beyond the limit fails as it does in the program,
// rather than ending the process with the sanitizer's report.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

int main(int argc, char** argv) {
    std::string url;
    if (!std::getline(std::cin, url)) {
        return 3;
    }
    std::string script;
    script.reserve(4096);
    char buffer[4096];
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
        script.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
        if (script.size() > kMaxInputBytes) {
            return 3;
        }
    }
    const QCoreApplication application(argc, argv);
    try {
        const std::optional<std::string> answer = webrequests::WRPACEngine::evaluate(
            script, QUrl(QString::fromStdString(url), QUrl::StrictMode), limitMemory);
        if (!answer) {
            return 2;
        }
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;
    } catch (const std::bad_alloc&) {
        return 4;
    } catch (const std::exception& failure) {
        // The request goes on without a proxy, as for a script that gives no answer.
        std::fprintf(stderr, "quorvane-pac: %s\n", failure.what());
        return 2;
    } catch (...) {
        return 2;
    }
}
