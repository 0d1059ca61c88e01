// GoogleTest main for the window tests: the application (with the program's general error
// handling) must exist before any widget.
#include "ui/CommandErrors.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    TTarvoGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
