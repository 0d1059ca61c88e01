// GoogleTest main for the window tests: the application (with the program's general error
// handling) must exist before any widget, and the fonts are pinned before it.
#include "support/SampleFiles.h"
#include "support/TestHome.h"
#include "ui/CommandErrors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

int main(int argc, char** argv)
{
    // Choices the window remembers, and the window programs the tests start, use a home of
    // this run, not the user's settings.
    const tarvo_test::TTestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    tarvo_test::RemovePassedTestDirs();
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // One font on every machine (see tests/ui/CMakeLists.txt), chosen before Qt reads any.
    qputenv("FONTCONFIG_FILE", TARVO_TEST_FONTCONFIG);
    TTarvoGuiApplication application(argc, argv);
    // A text cursor that blinks would make a picture depend on how long the test took to
    // take it (a loaded machine); a steady one looks the same at every moment.
    QApplication::setCursorFlashTime(0);
    return RUN_ALL_TESTS();
}
