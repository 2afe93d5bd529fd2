// The peer of the start-up benchmark: the least a Qt Widgets program with a web engine does
// to put one painted window on screen. Like the program, it declares a URL scheme before the
// application object, shares the OpenGL contexts (which the web engine needs) and links the
// web engine; then it shows one window, says "first paint" on its standard output once the
// window has been painted, and quits.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <cstdio>

namespace {

class ExitAfterFirstPaint final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            painted_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("first paint\n", stdout);
                    std::fflush(stdout);
                    QApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QWebEngineUrlScheme scheme("bare-bundle");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Keeps the web engine's library linked in, as the program has it.
    if (argc > 99) {
        QWebEngineView view;
    }
    application.installEventFilter(new ExitAfterFirstPaint(&application));
    QMainWindow window;
    window.resize(340, 600);
    window.show();
    return QApplication::exec();
}
