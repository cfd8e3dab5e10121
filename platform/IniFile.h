#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace platform {

// "Unable to write to %s": the settings file could not be written.
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
    static EIniFileException ForFile(const std::string& path);
    // "Unable to write to %s. %s" with the system's text for error.
    static EIniFileException ForFile(const std::string& path, int error);
};

// The platform's INI file object with the platform's reading rules:
// - section and key names compare ignoring the case of a to z, after trimming blanks and tabs;
// - a value is the text after the first "=", trimmed of blanks and tabs, with one pair of
//   matching surrounding quotes (" or ') removed; the first of several equal keys counts;
// - lines beginning with ";" are comments; lines end with LF or CR LF.
// The file is read once, when the object is made; a missing file reads as empty. Writes change
// the object's copy only and reach the file through UpdateFile, which keeps every section, key,
// comment and line it did not change. The file's text is UTF-8; its bytes pass unchanged.
class TIniFile
{
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    // The value, or fallback when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view ident,
                           std::string_view fallback) const;
    // The value read as StrToIntDef does (leading blanks, sign, decimal or "$"/"0x" hex);
    // fallback when it is missing, empty or no integer.
    std::int32_t ReadInteger(std::string_view section, std::string_view ident,
                             std::int32_t fallback) const;
    // ReadInteger with fallback 1 or 0, true when not 0: "2" and "-1" are true, "yes" and an
    // empty value give the fallback.
    bool ReadBool(std::string_view section, std::string_view ident, bool fallback) const;

    // Sets the key, replacing its value in place (the key keeps its spelling) or adding it at
    // the end of its section; a missing section is added at the end of the file. Raises
    // EIniFileException for a text the file cannot hold: a line break anywhere, "]" in the
    // section, or a key that is empty or holds "=" or begins with "[" or ";".
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
    // Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view ident, bool value);

    // True when the section holds at least one key.
    bool SectionExists(std::string_view section) const;
    // The section's key names, in file order, each once.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // "name=value" for each key of ReadSection, the value as ReadString gives it.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    // Writes the object's text when it has changed: to a temporary file in the same folder
    // (through a symbolic link to the file it names), flushed, given the old file's permissions
    // and renamed over the file, lines ending with LF. Raises EIniFileException, with the
    // system's reason, and leaves the old file whole when any step fails, when the file existed
    // but could not be read, or when its mode forbids writing.
    void UpdateFile();

private:
    std::size_t findSection(std::string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::size_t header, std::string_view ident) const;

    std::string m_fileName;
    std::vector<std::string> m_lines;
    bool m_bom = false;
    bool m_readFailed = false;
    int m_readError = 0;
    bool m_modified = false;
};

} // namespace platform
