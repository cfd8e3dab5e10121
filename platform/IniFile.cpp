/*
 * Holds an INI file as a list of text lines and answers each call by parsing those lines again, so
 * comments, blank lines and unknown lines survive a rewrite. The constructor loads the file, reads
 * search the lines, and WriteString changes them in memory and marks them modified. Nothing
 * reaches the disk until UpdateFile, which replaces the whole file. Section and key names are
 * compared without regard to the case of a to z, and the first match counts.
 */
#include "platform/IniFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Convert.h"
#include "platform/FileReplace.h"
#include "platform/TextCompare.h"

namespace platform {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

enum class LineKind
{
    Other,
    Blank,
    Comment,
    Section,
    Key
};

// The name and value are views into the parsed line, so they must not be used after that line is
// changed or the list of lines grows.
struct ParsedLine
{
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
};

ParsedLine parseLine(std::string_view line)
{
    const std::string_view text = trim(line);
    if (text.empty()) {
        return {LineKind::Blank, {}, {}};
    }
    if (text.front() == ';') {
        return {LineKind::Comment, {}, {}};
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        // Text after the "]" is ignored, and a header without one takes the rest of the line:
        // "[Main" names the section "Main".
        const std::string_view inner =
            close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
        return {LineKind::Section, trim(inner), {}};
    }
    const std::size_t equals = text.find('=');
    // A line that starts with "=" has no key name and is treated as unknown text.
    if (equals == std::string_view::npos || equals == 0) {
        return {LineKind::Other, {}, {}};
    }
    // The split is at the first "=", so "a = b=c" gives the name "a" and the value "b=c".
    return {LineKind::Key, trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

// Removes one matching pair of quotes. As trimming has already happened, quotes are how a value
// keeps blanks at its ends. A lone quote character is too short to be a pair and stays.
std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Reads the whole file; false when it exists but cannot be read.
bool readWholeFile(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist yet counts as read and empty, so a new INI file can be
        // created by writing to it.
        return errno == ENOENT || errno == ENOTDIR;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived; it is simply tried again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            // Drops what was read so far, so that a partly read file is not taken for the whole
            // one.
            text.clear();
            return false;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
}

} // namespace

EIniFileException EIniFileException::ForFile(const std::string& path)
{
    return EIniFileException("Unable to write to " + path);
}

EIniFileException EIniFileException::ForFile(const std::string& path, int error)
{
    return EIniFileException("Unable to write to " + path + ". " + SystemErrorMessage(error));
}

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName))
{
    std::string text;
    // A failed read does not throw here: the object then acts as an empty file, and UpdateFile
    // reports the stored error if something was changed.
    m_readFailed = !readWholeFile(m_fileName, text);
    m_readError = m_readFailed ? errno : 0;
    std::string_view rest = text;
    if (rest.substr(0, kBom.size()) == kBom) {
        // Remembered so that UpdateFile puts the mark back. It is removed here because it would
        // otherwise stick to the first line and hide a section header there.
        m_bom = true;
        rest.remove_prefix(kBom.size());
    }
    while (!rest.empty()) {
        // A last line without a line break is taken as well, so "a\nb" and "a\nb\n" both give two
        // lines.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Lines are kept without their line ends, so a file with CR LF ends is written back with
        // LF alone.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        m_lines.emplace_back(line);
    }
}

// Returns the index of the first header with this name, or npos. If a section appears twice, keys
// under the second header are not found.
std::size_t TIniFile::findSection(std::string_view section) const
{
    const std::string_view wanted = trim(section);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const ParsedLine line = parseLine(m_lines[i]);
        if (line.kind == LineKind::Section && sameTextAZ(line.name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

// Returns the index just past the section's last line: the next header, or the number of lines for
// the last section.
std::size_t TIniFile::sectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    while (i < m_lines.size() && parseLine(m_lines[i]).kind != LineKind::Section) {
        ++i;
    }
    return i;
}

std::size_t TIniFile::findKey(std::size_t header, std::string_view ident) const
{
    const std::string_view wanted = trim(ident);
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const ParsedLine line = parseLine(m_lines[i]);
        if (line.kind == LineKind::Key && sameTextAZ(line.name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view fallback) const
{
    const std::size_t header = findSection(section);
    if (header == std::string::npos) {
        return std::string(fallback);
    }
    const std::size_t key = findKey(header, ident);
    if (key == std::string::npos) {
        return std::string(fallback);
    }
    return std::string(unquote(parseLine(m_lines[key]).value));
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident,
                                   std::int32_t fallback) const
{
    // A missing key and a key with an empty value both arrive here as an empty text.
    return StrToIntDef(ReadString(section, ident, ""), fallback);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool fallback) const
{
    // Any number other than 0 counts as true, so 2 reads as true; the fallback travels as 1 or 0.
    return ReadInteger(section, ident, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(ident);
    // Rejects names and values that would not parse back as the same entry, before any line is
    // touched. A line break would start a new line, "]" would end the section name early, "="
    // would shorten the key, and a leading "[" or ";" would turn the entry into a header or a
    // comment.
    if (holdsLineBreak(section) || holdsLineBreak(ident) || holdsLineBreak(value) ||
        sectionName.find(']') != std::string_view::npos || keyName.empty() ||
        keyName.find('=') != std::string_view::npos || keyName.front() == '[' ||
        keyName.front() == ';') {
        throw EIniFileException::ForFile(m_fileName);
    }
    const std::size_t header = findSection(sectionName);
    // A new section goes to the end of the file, where no other header can follow and claim its
    // key.
    if (header == std::string::npos) {
        // Not "[" + ...: GCC 12's Release build wrongly sees overlapping copies there (-Wrestrict).
        m_lines.push_back(std::string("[").append(sectionName).append("]"));
        m_lines.push_back(std::string(keyName) + "=" + std::string(value));
        m_modified = true;
        return;
    }
    const std::size_t key = findKey(header, keyName);
    if (key != std::string::npos) {
        // Keeps the key's spelling from the file but drops blanks around "=". Writing "5" over
        // "Size = 5" therefore gives "Size=5" and counts as a change, while an identical line does
        // not.
        std::string line = std::string(parseLine(m_lines[key]).name) + "=" + std::string(value);
        if (line != m_lines[key]) {
            m_lines[key] = std::move(line);
            m_modified = true;
        }
        return;
    }
    // The new key goes after the section's last key, so blank lines and comments before the next
    // header stay where they are. With the header at 3, keys at 4 and 5 and a blank line at 6, it
    // is inserted at 6; without keys it follows the header directly.
    std::size_t insertAt = header + 1;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (parseLine(m_lines[i]).kind == LineKind::Key) {
            insertAt = i + 1;
        }
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   std::string(keyName) + "=" + std::string(value));
    m_modified = true;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value)
{
    WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const
{
    // A header with no keys below it counts as a missing section.
    return !ReadSection(section).empty();
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> names;
    const std::size_t header = findSection(section);
    if (header == std::string::npos) {
        return names;
    }
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const ParsedLine line = parseLine(m_lines[i]);
        if (line.kind != LineKind::Key) {
            continue;
        }
        // Repeated keys are listed once, in their first spelling, which matches findKey returning
        // the first of them.
        bool seen = false;
        for (const std::string& name : names) {
            seen = seen || sameTextAZ(name, line.name);
        }
        if (!seen) {
            names.emplace_back(line.name);
        }
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> values;
    for (const std::string& name : ReadSection(section)) {
        // The value comes through ReadString, so it is unquoted and, for a repeated key, is the
        // first one.
        values.push_back(name + "=" + ReadString(section, name, ""));
    }
    return values;
}

void TIniFile::UpdateFile()
{
    if (!m_modified) {
        return;
    }
    // The lines hold only what was written since the failed read; saving them would replace the
    // existing contents that could not be loaded.
    if (m_readFailed) {
        throw EIniFileException::ForFile(m_fileName, m_readError);
    }
    std::string text = m_bom ? std::string(kBom) : std::string();
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    if (!writeFileAtomically(m_fileName, text)) {
        throw EIniFileException::ForFile(m_fileName, errno);
    }
    // Cleared only after the file has been replaced, so after a failure the changes stay pending
    // and a later call tries again.
    m_modified = false;
}

} // namespace platform
