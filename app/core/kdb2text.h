#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace db {
class TDataSet;
}

namespace app {

// The delimited text writer's failures.
class TKDBToTextError : public platform::Exception
{
public:
    using platform::Exception::Exception;
};

// value enclosed in quote, every quote inside it doubled.
std::string QuoteText(std::string_view value, char quote);
// The values quoted with QuoteText and joined with delimiter.
std::string JoinQuotedValues(const std::vector<std::string>& values, char delimiter, char quote);
// Writes bytes to fileName, creating or replacing it through platform::writeFileAtomically: a
// failure leaves no half file and an older file whole. Raises platform::EFCreateError then.
void WriteFileReplacing(const std::string& fileName, std::string_view bytes);
// The same for bytes given in pieces, written one after the other.
void WriteFileReplacing(const std::string& fileName, std::span<const std::string> pieces);

// Writes every record of a dataset as one line of quoted values separated by Delimiter: every
// field (visible or not) in field order, inner quotes doubled, CR LF after each line, in
// Windows-1250 (a character it lacks becomes "?"), no header line, no byte-order mark. The
// content of blob fields goes to one side file (the name with the extension "mem") and the line
// carries its length in bytes.
class TKDatasetToText
{
public:
    // Not owned; must outlive every call.
    db::TDataSet* Dataset = nullptr;
    char Delimiter = '\t';

    // Writes the dataset from its first record; the cursor stands at its end afterwards. A name
    // without extension gets ".txt". Raises TKDBToTextError "Dataset is not specified" or
    // "Dataset is not active" (nothing written), the dataset's failures and
    // platform::EFCreateError.
    void SaveTextToFile(std::string fileName);
};

} // namespace app
