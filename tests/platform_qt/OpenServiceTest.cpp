#include "platform/qt/OpenService.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Nothing that does not exist reaches the desktop.
TEST(QtOpenService, RefusesMissingFilesAndAddressesWithoutScheme)
{
    QtOpenService opener;
    EXPECT_FALSE(opener.openFile(QString()));
    EXPECT_FALSE(opener.openFile(QStringLiteral("/nonexistent/vortil/export.html")));
    EXPECT_FALSE(opener.openAddress(QString()));
    EXPECT_FALSE(opener.openAddress(QStringLiteral("no address")));
}

} // namespace
} // namespace platform
