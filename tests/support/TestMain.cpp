// GoogleTest main of every test program without one of its own: the tests run in a home of
// their own (support/TestHome.h), and the files of the tests that pass are removed.
#include "support/SampleFiles.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const tarvo_test::TTestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    tarvo_test::RemovePassedTestDirs();
    return RUN_ALL_TESTS();
}
