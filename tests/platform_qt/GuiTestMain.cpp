#include <clocale>

#include <gtest/gtest.h>

#include <QApplication>

// GUI tests run without a display unless the caller chose a platform. The locale comes from the
// environment, as in the program.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
