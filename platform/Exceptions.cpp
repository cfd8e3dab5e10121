/*
 * Builds the texts that the stream exceptions carry: a fixed sentence for the default read and
 * write errors, or one naming the file, to which the errno forms add the system's text. The
 * ForFile functions return the exception instead of throwing it, so the throw is left to the
 * caller.
 */
#include "platform/Exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform {

std::string Format(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    va_list copy;
    // Measuring uses up the list it is given, so it works on a copy and args stays fresh for the
    // second call.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string result;
    // A formatting failure gives a negative length and so an empty string.
    if (length > 0) {
        result.resize(static_cast<std::size_t>(length));
        std::vsnprintf(result.data(), result.size() + 1, pattern, args);
    }
    va_end(args);
    return result;
}

std::string SystemErrorMessage(int error)
{
    // The returned string copies the text before buffer goes out of scope.
    char buffer[256];
    // The GNU form, which returns the text it chose.
    return ::strerror_r(error, buffer, sizeof buffer);
}

EReadError::EReadError() : EStreamError("Stream read error") {}

EWriteError::EWriteError() : EStreamError("Stream write error") {}

EWriteError EWriteError::ForFile(const std::string& path, int error)
{
    return EWriteError("Stream write error: \"" + path + "\". " + SystemErrorMessage(error));
}

EFCreateError EFCreateError::ForFile(const std::string& path)
{
    return EFCreateError("Cannot create file " + path);
}

EFCreateError EFCreateError::ForFile(const std::string& path, int error)
{
    return EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorMessage(error));
}

EFOpenError EFOpenError::ForFile(const std::string& path)
{
    return EFOpenError("Cannot open file " + path);
}

EFOpenError EFOpenError::ForFile(const std::string& path, int error)
{
    return EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorMessage(error));
}

} // namespace platform
