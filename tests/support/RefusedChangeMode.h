#pragma once

#include <cerrno>

#include "platform/FileReplace.h"

namespace testsupport {

// For its lifetime every change of a file's permission bits fails with error, as on a file
// system that keeps none (FAT gives EPERM, FUSE drivers ENOSYS).
class RefusedChangeMode
{
public:
    explicit RefusedChangeMode(int error)
    {
        platform::setChangeMode([error](int, mode_t) {
            errno = error;
            return -1;
        });
    }
    ~RefusedChangeMode() { platform::setChangeMode({}); }
    RefusedChangeMode(const RefusedChangeMode&) = delete;
    RefusedChangeMode& operator=(const RefusedChangeMode&) = delete;
};

} // namespace testsupport
