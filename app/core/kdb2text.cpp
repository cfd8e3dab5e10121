/*
 * Turns the records of an open dataset into two byte strings in memory, the delimited lines and
 * the joined blob contents, and puts them on disk only once the last record has been read. The
 * quoting helpers build each line in UTF-8, which is then converted to Windows-1250 as a whole.
 * The file writers turn a false result into an exception, so callers need no check of their own.
 */
#include "app/core/kdb2text.h"

#include <cerrno>
#include <string>

#include "app/core/SegedUnit.h"
#include "engine/DB.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/Win1250.h"

namespace app {

namespace {

// The values written to the side file: the blobs, the Oracle large objects excepted.
bool IsSideFileType(db::TFieldType type)
{
    return db::IsBlobType(type) && !db::IsOracleLobType(type);
}

void AppendQuoted(std::string& out, std::string_view value, char quote)
{
    out += quote;
    // With the double quote as quote, a"b comes out as "a""b" and an empty value as "".
    for (const char c : value) {
        out += c;
        if (c == quote) {
            out += quote;
        }
    }
    out += quote;
}

void AppendJoined(std::string& out, const std::vector<std::string>& values, char delimiter,
                  char quote)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += delimiter;
        }
        AppendQuoted(out, values[i], quote);
    }
}

} // namespace

std::string QuoteText(std::string_view value, char quote)
{
    std::string result;
    result.reserve(value.size() + 2);
    AppendQuoted(result, value, quote);
    return result;
}

std::string JoinQuotedValues(const std::vector<std::string>& values, char delimiter, char quote)
{
    std::string line;
    AppendJoined(line, values, delimiter, quote);
    return line;
}

void WriteFileReplacing(const std::string& fileName, std::string_view bytes)
{
    if (!platform::writeFileAtomically(fileName, bytes)) {
        // errno is read straight after the failed call, since another library call in between
        // could overwrite it.
        throw platform::EFCreateError::ForFile(fileName, errno);
    }
}

void WriteFileReplacing(const std::string& fileName, std::span<const std::string> pieces)
{
    if (!platform::writeFileAtomically(fileName, pieces)) {
        throw platform::EFCreateError::ForFile(fileName, errno);
    }
}

void TKDatasetToText::SaveTextToFile(std::string fileName)
{
    if (Dataset == nullptr) {
        throw TKDBToTextError("Dataset is not specified");
    }
    db::TDataSet& dataSet = *Dataset;
    if (!dataSet.Active()) {
        throw TKDBToTextError("Dataset is not active");
    }
    const db::TFields& fields = dataSet.Fields();
    std::string text;
    std::string side;
    std::vector<std::string> values(static_cast<std::size_t>(fields.Count()));
    // One line's buffer, reused for every record.
    std::string line;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        for (int i = 0; i < fields.Count(); ++i) {
            const db::TField& field = fields[i];
            std::string& value = values[static_cast<std::size_t>(i)];
            if (IsSideFileType(field.DataType())) {
                std::string content = field.AsString();
                if (db::IsTextBlobType(field.DataType())) {
                    // Converted before it is measured, because the line must carry the length of
                    // the bytes in the side file: é takes two bytes in UTF-8 but counts as one
                    // here.
                    content = platform::utf8ToWin1250(content);
                }
                // Contents follow one another with no separator, so only the lengths in the lines
                // tell them apart: lengths 3 and 5 mean offsets 0 and 3.
                side += content;
                value = std::to_string(content.size());
            } else {
                value = field.AsString();
            }
        }
        line.clear();
        AppendJoined(line, values, Delimiter, '"');
        text += platform::utf8ToWin1250(line);
        text += "\r\n";
    }
    // Must come before the side file's name is derived: "list" gives list.txt and list.mem.
    if (ExtractFileExt(fileName).empty()) {
        fileName += ".txt";
    }
    WriteFileReplacing(fileName, text);
    if (!side.empty()) {
        WriteFileReplacing(platform::ChangeFileExt(fileName, ".mem"), side);
    }
}

} // namespace app
