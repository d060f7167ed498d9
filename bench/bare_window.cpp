// The least a Qt Widgets program does before its window shows: an application and an empty
// main window. startup_bench starts it beside the program to measure what the program adds.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare");
    window.show();
    return application.exec();
}
