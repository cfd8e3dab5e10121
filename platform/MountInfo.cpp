/*
 * Turns a mountinfo text into entries by walking it line by line, cutting each line at blanks and
 * decoding the text fields that are kept. The cut fields are views into the caller's text;
 * unescapeMountField copies them, so the finished entries don't depend on that text. Cutting has
 * to come before decoding, because a decoded mount point may itself hold a blank.
 */
#include "platform/MountInfo.h"

#include <algorithm>
#include <charconv>

namespace platform {

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// A run of blanks counts as one separator, so no field is empty.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

bool parseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto majorResult = std::from_chars(begin, begin + colon, major);
    const auto minorResult = std::from_chars(begin + colon + 1, end, minor);
    // Comparing ptr as well as ec refuses leftovers: "8:1x" yields 1 but stops before the "x", and
    // "8:" has no minor digits at all.
    return majorResult.ec == std::errc() && majorResult.ptr == begin + colon &&
           minorResult.ec == std::errc() && minorResult.ptr == end;
}

} // namespace

std::string unescapeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // More than three characters must remain, counting the backslash, before the next three
        // are looked at.
        if (field[i] == '\\' && field.size() - i > 3 && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::vector<std::string_view> fields = splitFields(text.substr(pos, end - pos));
        // Moved on before the checks below, so that a skipped line can't be read again.
        pos = end + 1;

        const auto separator = std::find(fields.begin(), fields.end(), "-");
        MountEntry entry;
        // Without a "-" the separator is fields.end() and the second test fails. The counts come
        // first, since fields[2] may be read only once they hold.
        if (separator - fields.begin() < 6 || fields.end() - separator < 3 ||
            !parseDeviceNumber(fields[2], entry.Major, entry.Minor)) {
            continue;
        }
        entry.Root = unescapeMountField(fields[3]);
        entry.MountPoint = unescapeMountField(fields[4]);
        entry.FileSystem = unescapeMountField(separator[1]);
        entry.Source = unescapeMountField(separator[2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace platform
