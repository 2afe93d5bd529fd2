#include "tests/support/TestApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvtest::detail {

int& prepareApplication(char**& argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The program's name, as its own main would pass it: Qt names the application's folders
    // after it, so programs running side by side keep apart.
    static std::string name = program_invocation_short_name;
    static char* arguments[] = {name.data(), nullptr};
    static int count = 1;
    argv = arguments;
    return count;
}

QCoreApplication* keepApplication(QCoreApplication* app) {
    static QCoreApplication* kept = nullptr;
    kept = app;
    return kept;
}

void wrongApplication(const char* wanted) {
    std::fprintf(stderr, "the test program made a %s where a %s is needed\n",
                 QCoreApplication::instance()->metaObject()->className(), wanted);
    std::abort();
}

} // namespace qvtest::detail
