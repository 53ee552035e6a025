// A bare Qt window of a given size: what any Qt program pays to put a window
// on the screen, for bench_startup to compare the program's start-up with.
// Says "loaded 0 WIDTH HEIGHT APP_MS UP_MS 0" once the window is exposed,
// and ends at once.
//
//   bench_bare_window WIDTH HEIGHT
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc < 3)
        return 2;
    QApplication app(argc, argv);
    const qint64 appMade = sinceMain.nsecsElapsed();
    QWidget window;
    window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("loaded 0 %d %d %.3f %.3f 0\n", window.width(), window.height(), appMade / 1e6,
                sinceMain.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    std::_Exit(0);
}
