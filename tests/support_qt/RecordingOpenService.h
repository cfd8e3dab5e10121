#pragma once

#include <QString>
#include <QStringList>

#include "platform/qt/OpenService.h"

namespace testsupport {

// The open service of tests: records every file and address it is asked to open, in order, and
// answers with Result, opening nothing.
class RecordingOpenService : public platform::OpenService
{
public:
    bool openFile(const QString& path) override
    {
        Files << path;
        return Result;
    }
    bool openAddress(const QString& address) override
    {
        Addresses << address;
        return Result;
    }

    QStringList Files;
    QStringList Addresses;
    bool Result = true;
};

} // namespace testsupport
