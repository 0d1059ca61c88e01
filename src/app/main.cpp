// The desktop program: the application with its general error handling, the main window and
// the message loop. An error while the window is being made is shown and ends the program.
#include "ui/CommandErrors.h"
#include "ui/TTarvo_Form.h"

#include <QMessageBox>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Keep freed memory in the process: large frames and preview arrays are allocated again
    // and again, and fresh pages cost a fault each on their first write.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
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
