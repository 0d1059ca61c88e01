// GoogleTest main of every test program without one of its own: the tests run in a home of
// their own (support/TestHome.h).
#include "support/TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const tarvo_test::TTestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
