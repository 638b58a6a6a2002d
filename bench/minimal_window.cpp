// The yardstick for start-up time: the smallest Qt Widgets program that maps a window, and with the
// argument "label" the same window showing one line of text.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(244, 116);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0)
        new QLabel(QStringLiteral("Image Quality"), &window);
    window.show();
    return QApplication::exec();
}
