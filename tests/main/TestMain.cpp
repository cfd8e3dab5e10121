#include <clocale>

#include <gtest/gtest.h>

// The program takes its locale from the environment at start (Qt does so), so the tests run
// under the same C library locale.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
