#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Emberhall"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
