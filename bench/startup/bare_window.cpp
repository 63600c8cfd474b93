// The floor of the start-up bench: a bare Qt window with one label, nothing
// else linked or loaded, reporting its first painted frame as the program does.
#include "FirstFrame.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Pictavon"));
    window.resize(883, 690); // the main window's first size
    new startupbench::FirstFrame(&window);
    window.show();
    return app.exec();
}
