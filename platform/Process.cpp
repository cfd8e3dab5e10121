#include "platform/Process.h"

#include <climits>
#include <cstdlib>

#include <elf.h>
#include <link.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::string realPathOf(const char* path)
{
    if (path == nullptr) {
        return {};
    }
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

int spawnProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
}

std::string programInterpreter()
{
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(::getauxval(AT_PHDR));
    const auto count = static_cast<std::size_t>(::getauxval(AT_PHNUM));
    if (headers == nullptr) {
        return {};
    }
    // The program's load address: where its header table lies less where the table says it lies.
    ElfW(Addr) bias = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (headers[i].p_type == PT_PHDR) {
            bias = reinterpret_cast<ElfW(Addr)>(headers) - headers[i].p_vaddr;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (headers[i].p_type == PT_INTERP) {
            return reinterpret_cast<const char*>(bias + headers[i].p_vaddr);
        }
    }
    return {};
}

std::string runningProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    const std::string executable(buffer, static_cast<std::size_t>(length));
    const std::string interpreter = realPathOf(programInterpreter().c_str());
    if (!interpreter.empty() && executable == interpreter) {
        // The loader gives the program it runs the file name it was asked for.
        const std::string program =
            realPathOf(reinterpret_cast<const char*>(::getauxval(AT_EXECFN)));
        if (!program.empty()) {
            return program;
        }
    }
    return executable;
}

} // namespace platform
