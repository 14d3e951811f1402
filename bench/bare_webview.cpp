// Benchmark companion: the barest Qt WebEngine program, one QWebEngineView of 1280 x 900 on
// the address given as its argument. bench/shell-start.mjs compares the shell's cold start
// against it.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1280, 900);
    view.load(QUrl(QString::fromLocal8Bit(argv[argc - 1])));
    view.show();
    return app.exec();
}
