/*
 * Reads string values from the system.reg file of a Wine prefix and maps Windows paths to native
 * ones through the prefix's dosdevices links. OpenKeyReadOnly parses the file anew and keeps the
 * values of one key; ValueExists and ReadString answer from that copy until the key is closed or
 * another open is tried. The root key has to be set before opening, since SetRootKey closes the
 * current key. NativePathOf needs only the prefix folder, not an open key.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <fstream>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/Ascii.h"
#include "platform/Files.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

constexpr std::string_view kFileHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kSoftware = "Software\\";
constexpr std::string_view kWow6432Node = "Wow6432Node\\";
// C's letter escapes, which Wine writes, and the characters they stand for.
constexpr std::string_view kEscapeLetters = "abefnrtv";
// Must keep the order of kEscapeLetters, because the index found there selects the character here:
// "n" at index 4 gives the line feed.
constexpr std::string_view kEscapedChars = "\a\b\x1B\f\n\r\t\v";

bool startsWithName(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameTextAZ(text.substr(0, prefix.size()), prefix);
}

// Collects the UTF-16 units of escapes into UTF-8, pairing surrogates; other bytes of the file
// are UTF-8 already and pass as they are.
class TextBuilder
{
public:
    void addUnit(char32_t unit)
    {
        // The units 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (m_high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
            utf8Append(m_text, 0x10000 + ((m_high - 0xD800) << 10) + (unit - 0xDC00));
            m_high = 0;
            return;
        }
        flushHigh();
        // A high surrogate is held back, because only the next unit shows whether it has a
        // partner.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_high = unit;
        } else {
            utf8Append(m_text, unit);
        }
    }
    void addByte(char c)
    {
        // A plain byte can't complete a pair, so a waiting surrogate is written first, which also
        // keeps the order of the text.
        flushHigh();
        m_text += c;
    }
    std::string take()
    {
        // The text may end while a high surrogate still waits for its partner.
        flushHigh();
        return std::move(m_text);
    }

private:
    void flushHigh()
    {
        if (m_high != 0) {
            utf8Append(m_text, kReplacementChar);
            m_high = 0;
        }
    }

    std::string m_text;
    // The high surrogate waiting for its partner, or 0 for none; 0 is no surrogate, so the two
    // can't be confused.
    char32_t m_high = 0;
};

// Reads an escaped text from line[pos] up to the unescaped terminator and moves pos past it;
// false when the line ends first.
bool parseEscaped(std::string_view line, std::size_t& pos, char terminator, std::string& out)
{
    TextBuilder text;
    while (pos < line.size()) {
        const char c = line[pos++];
        // An escaped terminator doesn't get here: the code below consumes it together with its
        // backslash.
        if (c == terminator) {
            out = text.take();
            return true;
        }
        // A backslash that ends the line has nothing to escape and is kept as text.
        if (c != '\\' || pos == line.size()) {
            text.addByte(c);
            continue;
        }
        const char e = line[pos++];
        if (const std::size_t letter = kEscapeLetters.find(e); letter != std::string_view::npos) {
            text.addUnit(static_cast<unsigned char>(kEscapedChars[letter]));
        } else if (e == 'x' && pos < line.size() && hexDigitValue(line[pos]) >= 0) {
            // Takes up to four hex digits, so "\x20ac5" is the unit 0x20AC followed by a plain
            // "5". An "x" without a hex digit after it ends up in the last branch as a letter.
            char32_t unit = 0;
            for (int digits = 0; digits < 4 && pos < line.size() && hexDigitValue(line[pos]) >= 0;
                 ++digits) {
                unit = unit * 16 + static_cast<char32_t>(hexDigitValue(line[pos++]));
            }
            text.addUnit(unit);
        } else if (e >= '0' && e <= '7') {
            // Takes up to three octal digits: "\101" gives (1 * 8 + 0) * 8 + 1 = 65, the letter
            // "A".
            char32_t unit = static_cast<char32_t>(e - '0');
            for (int digits = 1;
                 digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7';
                 ++digits) {
                unit = unit * 8 + static_cast<char32_t>(line[pos++] - '0');
            }
            text.addUnit(unit);
        } else {
            text.addByte(e);
        }
    }
    return false;
}

// Backslashes between names stay; a key of nothing but backslashes becomes empty.
std::string trimBackslashes(std::string_view key)
{
    const std::size_t first = key.find_first_not_of('\\');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = key.find_last_not_of('\\');
    return std::string(key.substr(first, last - first + 1));
}

bool isFolder(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info
    {};
    // lstat doesn't follow links, so a symbolic link with a missing target still counts as an
    // entry.
    return ::lstat(path.c_str(), &info) == 0;
}

// The name of the entry of folder that equals name ignoring the case of a to z, or name.
std::string matchEntry(const std::string& folder, const std::string& name)
{
    // The exact spelling wins over entries that differ only in case. When nothing matches or the
    // folder can't be listed, the name comes back unchanged, so paths to files that don't exist
    // yet can still be built.
    if (exists(folder + "/" + name)) {
        return name;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return name;
    }
    std::string found = name;
    while (const dirent* entry = ::readdir(dir)) {
        if (sameTextAZ(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

TRegistry::TRegistry() : TRegistry(DefaultPrefix()) {}

TRegistry::TRegistry(std::string prefixRoot) : m_prefixRoot(std::move(prefixRoot)) {}

// Empty when neither variable is set; opening keys then returns false and NativePathOf returns an
// empty text.
std::string TRegistry::DefaultPrefix()
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::string(home) + "/.wine";
    }
    return {};
}

void TRegistry::SetRootKey(HKEY rootKey)
{
    CloseKey();
    m_rootKey = rootKey;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key)
{
    std::string path = trimBackslashes(key);
    // Joined before CloseKey, which clears m_currentPath. With "Software\A" open, "B" means
    // "Software\A\B", while "\B" starts at the root.
    if (!key.empty() && key.front() != '\\' && m_open && !m_currentPath.empty()) {
        path = path.empty() ? m_currentPath : m_currentPath + "\\" + path;
    }
    // The old key is given up even if the new one can't be opened.
    CloseKey();
    if (m_rootKey != HKEY_LOCAL_MACHINE || m_prefixRoot.empty()) {
        return false;
    }
    const std::string software(kSoftware);
    // Looks in the 32-bit branch first: "Software\A" is tried as "Software\Wow6432Node\A" and then
    // as written. A path that already names the branch isn't redirected twice.
    if (startsWithName(path, software) &&
        !startsWithName(std::string_view(path).substr(software.size()), kWow6432Node) &&
        readKey(software + std::string(kWow6432Node) + path.substr(software.size()))) {
        // Keeps the path without Wow6432Node, so that a key opened relative to it goes through
        // both attempts again.
        m_currentPath = path;
        return true;
    }
    if (readKey(path)) {
        m_currentPath = path;
        return true;
    }
    return false;
}

bool TRegistry::readKey(const std::string& path)
{
    std::ifstream file(m_prefixRoot + "/system.reg", std::ios::binary);
    std::string line;
    if (!std::getline(file, line) || line.compare(0, kFileHeader.size(), kFileHeader) != 0) {
        return false;
    }
    // A key that appears only as the parent of others still counts as existing, without values:
    // "Software\A" is found through "Software\A\B". The added backslash keeps "Software\AB" from
    // matching.
    const std::string subkeyPrefix = path + "\\";
    bool found = false;
    bool inKey = false;
    bool continued = false;
    std::vector<Value> values;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Long binary values go on over lines that end with a backslash.
        const bool wasContinued = continued;
        // Updated before the skip, so that a value running over several lines is skipped to its
        // end and none of its lines is taken for a header or a value.
        continued = !line.empty() && line.back() == '\\';
        if (wasContinued) {
            continue;
        }
        if (!line.empty() && line.front() == '[') {
            // The key's values end at the next header, so the rest of the file needn't be read.
            if (inKey) {
                break;
            }
            std::size_t pos = 1;
            std::string name;
            if (!parseEscaped(line, pos, ']', name)) {
                continue;
            }
            if (sameTextAZ(name, path)) {
                found = inKey = true;
            } else if (startsWithName(name, subkeyPrefix)) {
                // The search goes on, because the key's own section may follow that of its subkey.
                found = true;
            }
            continue;
        }
        if (!inKey || line.empty() || (line.front() != '"' && line.front() != '@')) {
            continue;
        }
        Value value;
        // For "@", the key's default value, position 1 is already the "=" and the name stays
        // empty, so an empty name finds it.
        std::size_t pos = 1;
        if (line.front() == '"' && !parseEscaped(line, pos, '"', value.name)) {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') {
            continue;
        }
        std::string_view data = std::string_view(line).substr(pos + 1);
        for (std::string_view form : {"str(1):", "str(2):"}) {
            if (data.substr(0, form.size()) == form) {
                data.remove_prefix(form.size());
            }
        }
        std::size_t textPos = 1;
        // Data that isn't quoted text is still stored, with isText false: ValueExists reports it
        // and ReadString raises.
        value.isText =
            !data.empty() && data.front() == '"' && parseEscaped(data, textPos, '"', value.text);
        values.push_back(std::move(value));
    }
    // The object changes only on success, so the first of OpenKeyReadOnly's two attempts leaves
    // nothing behind when it fails.
    if (found) {
        m_open = true;
        m_values = std::move(values);
    }
    return found;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_currentPath.clear();
    m_values.clear();
}

const TRegistry::Value* TRegistry::findValue(std::string_view name) const
{
    // With equal names the first in the file counts.
    for (const Value& value : m_values) {
        if (sameTextAZ(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

bool TRegistry::ValueExists(std::string_view name) const
{
    return findValue(name) != nullptr;
}

std::string TRegistry::ReadString(std::string_view name) const
{
    const Value* value = findValue(name);
    if (value == nullptr) {
        return {};
    }
    // A missing value reads as empty, but one of another type raises, so callers can tell the two
    // apart.
    if (!value->isText) {
        throw ERegistryException(Format("Invalid data type for '%s'", std::string(name).c_str()));
    }
    return value->text;
}

std::string TRegistry::NativePathOf(std::string_view windowsPath) const
{
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || m_prefixRoot.empty()) {
        return {};
    }
    const char letter = windowsPath[0];
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
        return {};
    }
    const char lower =
        letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    // The drive links have lower-case names, so "C:\" is looked up as "c:".
    const std::string link = m_prefixRoot + "/dosdevices/" + lower + ":";
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string root(resolved);
    std::free(resolved);
    if (!isFolder(root)) {
        return {};
    }
    // Cleared because each name is added with its own slash; "/" would otherwise give "//name".
    if (root == "/") {
        root.clear();
    }
    std::vector<std::string> names;
    // Works from the top down: each name is looked up in the folder spelled by the names already
    // matched, so "C:\WINDOWS\Temp" can follow "windows" and then "temp" on a case-sensitive disk.
    for (const std::string& name : resolveDotNames(windowsPath.substr(2), "\\/")) {
        std::string folder = root;
        for (const std::string& n : names) {
            folder += "/" + n;
        }
        names.push_back(matchEntry(folder.empty() ? "/" : folder, name));
    }
    std::string native = root;
    for (const std::string& n : names) {
        native += "/" + n;
    }
    // The result ends with a slash even when the last name is a file; a drive that maps to "/"
    // with no names gives just "/".
    return native + "/";
}

} // namespace platform
