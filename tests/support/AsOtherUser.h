#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs check in a child process that has given up root for the user nobody, so that file
// permissions apply to it as to any user; the child's failed expectations fail the test. Without
// root the check runs in this process. check must only read and write files that nobody may
// reach.
inline void runWithoutRoot(const std::function<bool()>& check)
{
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check failed as nobody";
}

} // namespace testsupport
