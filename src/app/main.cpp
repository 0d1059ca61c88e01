// The desktop program: the application with its general error handling, the main window and
// the message loop. An error while the window is being made is shown and ends the program; a
// project named on the command line that cannot be opened is shown, and the window stays.
#include "base/AtomicFile.h"
#include "base/HeapSettings.h"
#include "base/TarvoVersion.h"
#include "ui/CommandErrors.h"
#include "ui/TTarvo_Form.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {

constexpr const char* kUsage =
    "Usage: tarvo [--help] [--version] [PROJECT.tarvo]\n"
    "\n"
    "Tarvo turns a numbered sequence of Wavefront OBJ files (one copy of the figure per\n"
    "frame) into one morph-target animation and exports it as a MAXScript with its .3ds\n"
    "data, as glTF 2.0, or as a PC2 or MDD point cache.\n"
    "\n"
    "The window needs a graphical display; tarvo-batch does the same work without one\n"
    "(tarvo-batch --help).\n"
    "\n"
    "  PROJECT.tarvo  open the project saved in that file\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n";

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char** argv)
{
    // Before QApplication, which needs a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarvo %s\n", kTarvoVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Without a display Qt would abort; a platform chosen by hand (offscreen, ...) is tried.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fputs("tarvo: needs a graphical display ($DISPLAY or $WAYLAND_DISPLAY); "
                   "tarvo-batch works without one\n",
                   stderr);
        return 1;
    }
    RemoveTemporariesOnSignals();
    ApplyHeapSettings();
    TTarvoGuiApplication application(argc, argv);
    TTarvoGuiApplication::setApplicationName(QStringLiteral("Tarvo"));
    // Qt has taken its own options out of argv by now; what is left is at most the project.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "tarvo: %s: expected one project file (tarvo --help)\n",
                     argc > 2 ? "too many arguments" : argv[1]);
        return 2;
    }
    std::unique_ptr<TTarvo_Form> window;
    try {
        window = std::make_unique<TTarvo_Form>();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarvo"),
                              QString::fromStdString(error.what()));
        return 1;
    }
    window->show();
    // Any other file is opened too, so that the reader says what it is not.
    if (argc == 2) RunCommand([&] { window->OpenProject(QString::fromLocal8Bit(argv[1])); });
    return TTarvoGuiApplication::exec();
}
