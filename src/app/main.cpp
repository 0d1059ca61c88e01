// The desktop program: the application with its general error handling, the main window and
// the message loop. An error while the window is being made is shown and ends the program.
#include "base/AtomicFile.h"
#include "base/HeapSettings.h"
#include "base/TarvoVersion.h"
#include "ui/CommandErrors.h"
#include "ui/TTarvo_Form.h"

#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // Before QApplication, which needs a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarvo %s\n", kTarvoVersion);
        return 0;
    }
    RemoveTemporariesOnSignals(); // before QApplication makes its threads
    ApplyHeapSettings();
    TTarvoGuiApplication application(argc, argv);
    TTarvoGuiApplication::setApplicationName(QStringLiteral("Tarvo"));
    std::unique_ptr<TTarvo_Form> window;
    try {
        window = std::make_unique<TTarvo_Form>();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarvo"),
                              QString::fromStdString(error.what()));
        return 1;
    }
    window->show();
    return TTarvoGuiApplication::exec();
}
