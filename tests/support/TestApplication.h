#pragma once

#include <QCoreApplication>

#include <memory>

namespace qvtest {

namespace detail {

// Readies the process for its application object (windows go to the offscreen platform
// unless the environment names another) and returns the arguments to make it with: the
// program's own name, alive until exit.
int& prepareApplication(char**& argv);
// Keeps the object until exit and returns it.
QCoreApplication* keepApplication(QCoreApplication* app);
// Reports an application object of another kind than the one asked for and ends the program.
[[noreturn]] void wrongApplication(const char* wanted);

} // namespace detail

// The test program's one application object, made on first use on the main thread and never
// destroyed: Qt cannot be taken down among the static destructors, nor before the exit
// routines of the web engine that some programs link. App is QCoreApplication for an event
// loop, QGuiApplication for pictures and fonts, QApplication for widgets; `make` makes it where
// the program's own maker must (the shell's). Programs that show web pages ready the engine
// first (tests/support/web/WebEngineApplication.h). An object made already is returned when
// it is an App; anything else ends the program.
template <class App = QCoreApplication>
App& testApplication(std::unique_ptr<App> (*make)(int& argc, char** argv) = nullptr) {
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing == nullptr) {
        char** argv = nullptr;
        int& argc = detail::prepareApplication(argv);
        existing = detail::keepApplication(make != nullptr ? make(argc, argv).release()
                                                           : new App(argc, argv));
    }
    App* const app = qobject_cast<App*>(existing);
    if (app == nullptr) {
        detail::wrongApplication(App::staticMetaObject.className());
    }
    return *app;
}

} // namespace qvtest
