#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Starting programs and finding the running one. Paths are native (Linux) paths.
namespace platform {

// Starts program with the argument vector arguments (its argv[0] first), no shell between, and
// does not wait for it. Returns 0 and sets pid, or the error number of the failed start
// (ENOENT for a missing program, EACCES for a file without execute permission).
[[nodiscard]] int spawnProgram(const std::string& program,
                               const std::vector<std::string>& arguments, pid_t& pid);

// The dynamic loader that the running program was started through (its program interpreter,
// as the ELF header names it); empty for a static program.
std::string programInterpreter();

// True when the file at program is a program or shared library for the machine that the loader
// at loader serves (an ELF file of its class, byte order and machine), which that loader can
// therefore start; false for any other file and when either cannot be read.
bool loaderCanStart(const std::string& loader, const std::string& program);

// The running program's file, links resolved: /proc/self/exe, or, when that names the dynamic
// loader because the program was started through it ("ld.so program"), the program the loader
// runs. Empty when unreadable.
std::string runningProgramPath();

} // namespace platform
