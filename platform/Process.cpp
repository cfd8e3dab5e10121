/*
 * Starts programs with posix_spawn and reads ELF data to tell loaders and programs apart.
 * loaderCanStart compares the headers of two files on disk, while programInterpreter looks at the
 * program headers already in this process's memory. runningProgramPath builds on the latter to
 * notice that /proc/self/exe names the loader instead of the program.
 */
#include "platform/Process.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <elf.h>
#include <fcntl.h>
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
    // With a null buffer realpath allocates the result, which must be freed here.
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The start of an ELF header: identification, type and machine, laid out alike in every class.
using ElfStart = std::array<unsigned char, EI_NIDENT + 4>;

std::optional<ElfStart> elfStartOf(const std::string& path)
{
    ElfStart start{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
    ::close(fd);
    // A file shorter than the 20 bytes of ElfStart gives a short read and counts as no ELF file.
    if (got != static_cast<ssize_t>(start.size()) ||
        std::memcmp(start.data(), ELFMAG, SELFMAG) != 0) {
        return std::nullopt;
    }
    return start;
}

// A 16-bit field of the header at offset, in the byte order the header declares.
unsigned elfHalf(const ElfStart& start, std::size_t offset)
{
    const unsigned first = start[offset];
    const unsigned second = start[offset + 1];
    // A little-endian file stores 62 as the bytes 0x3E 0x00, read as 0 << 8 | 0x3E; a big-endian
    // one stores 0x00 0x3E, and first becomes the high byte.
    return start[EI_DATA] == ELFDATA2MSB ? first << 8 | second : second << 8 | first;
}

} // namespace

bool loaderCanStart(const std::string& loader, const std::string& program)
{
    const std::optional<ElfStart> served = elfStartOf(loader);
    const std::optional<ElfStart> file = elfStartOf(program);
    if (!served || !file) {
        return false;
    }
    constexpr std::size_t kType = EI_NIDENT;
    constexpr std::size_t kMachine = EI_NIDENT + 2;
    const unsigned type = elfHalf(*file, kType);
    // Each machine field is decoded in its own file's byte order. The type test leaves out object
    // files and core dumps, which share the machine but can't be started.
    return (*file)[EI_CLASS] == (*served)[EI_CLASS] && (*file)[EI_DATA] == (*served)[EI_DATA] &&
           elfHalf(*file, kMachine) == elfHalf(*served, kMachine) &&
           (type == ET_EXEC || type == ET_DYN);
}

int spawnProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        // The pointers borrow from arguments, which outlives the call; the cast only meets the
        // signature, as posix_spawn doesn't change the strings.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The path is used as given, without a search through PATH, and the child inherits this
    // process's environment.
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
    // A pass of its own, because the bias must be known before PT_INTERP is used. With the table
    // at 0x7f0000000040 and p_vaddr 0x40, the bias is 0x7f0000000000. Without a PT_PHDR entry it
    // stays 0, and addresses are taken as linked.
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
    // readlink cuts a long path without an error and adds no terminating zero, so a completely
    // filled buffer is treated as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    const std::string executable(buffer, static_cast<std::size_t>(length));
    // Resolved because the interpreter's name is often a symbolic link, while /proc/self/exe gives
    // the final file.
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
