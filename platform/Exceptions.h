#pragma once

#include <exception>
#include <string>

namespace platform {

// The run time's exception base: every failure the system raises derives from it and carries
// its text exactly as it is shown to the user.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string& Message() const noexcept { return m_message; }
    void SetMessage(std::string message) { m_message = std::move(message); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// printf-style formatting for message texts ("%s", "%d" and the rest of printf).
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The system's text for an errno value ("No space left on device").
std::string SystemErrorMessage(int error);

class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

// "Stream read error": fewer bytes than asked for were there.
class EReadError : public EStreamError
{
public:
    EReadError();
    using EStreamError::EStreamError;
};

// "Stream write error": the stream took fewer bytes than given.
class EWriteError : public EStreamError
{
public:
    EWriteError();
    using EStreamError::EStreamError;
    // "Stream write error: "%s". %s" with the file and the system's text for error.
    static EWriteError ForFile(const std::string& path, int error);
};

// "Cannot create file %s"
class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
    static EFCreateError ForFile(const std::string& path);
    // The form with the system's text for error: "Cannot create file "%s". %s".
    static EFCreateError ForFile(const std::string& path, int error);
};

// "Cannot open file %s"
class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
    static EFOpenError ForFile(const std::string& path);
    // The form with the system's text for error: "Cannot open file "%s". %s".
    static EFOpenError ForFile(const std::string& path, int error);
};

// A text that is no number or date of the expected form.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A value or index out of its range.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace platform
