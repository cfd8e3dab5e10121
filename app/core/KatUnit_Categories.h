#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dmq {
class TdmqCustomMemTable;
}

namespace app {

// One category record.
struct TCategory
{
    std::int32_t TypeID = -1;
    std::string TipusNev;
    std::string Ext;
};

// The categories' extension lists, upper-cased (a to z), with their TypeIDs in table order: the
// lookup behind CategoryByExtension, read from the category table once instead of once per file.
// A snapshot: it does not follow later changes of the table.
class TCategoryExtensions
{
public:
    // Reads table from its first record; a read that fails keeps the categories read before it.
    // Moves the table's cursor; never raises.
    explicit TCategoryExtensions(dmq::TdmqCustomMemTable& table);

    // TypeID of the first category whose extension list contains upperExtension, -1 for none.
    std::int32_t TypeOf(std::string_view upperExtension) const;

private:
    struct Entry
    {
        std::string UpperExt;
        std::int32_t TypeID;
    };
    std::vector<Entry> m_entries;
};

// The file beside the category file that keeps the highest category id ever handed out, so
// that an id is never given again after a restart: the category file keeps only the ids of the
// categories that still exist, and the engine's counter restarts from them when it loads.
// Stored as a decimal number and a line feed.
std::string CategoryIdMarkFileName(const std::string& categoryFileName);

// The category edits of the categories dialog on the category table (TypMemTable). Every change
// is saved to the category file at once; the table is never marked modified.
class TCategoryEditor
{
public:
    // Writes table to a file (the data module's SaveTable); raises on failure.
    using Saver = std::function<void(dmq::TdmqCustomMemTable& table, const std::string& fileName)>;

    // Requires: table (with the category schema) outlives the editor. Applies the id mark of
    // categoryFileName at once (see ApplyIdMark).
    TCategoryEditor(dmq::TdmqCustomMemTable& table, std::string categoryFileName, Saver save);

    // Raises the table's auto-increment minimum above the highest id in the id mark, so that
    // the next category gets a higher id whether the table is loaded before or after. A
    // missing or unreadable mark changes nothing. Call it again after reloading the table from
    // another category file.
    void ApplyIdMark();

    // The categories in table order. Moves the table's cursor.
    std::vector<TCategory> Categories();
    // The category with that TypeID, or none. Moves the table's cursor.
    std::optional<TCategory> Find(std::int32_t typeId);

    // Appends a category with both texts trimmed, then saves. Returns its TypeID: above every id
    // handed out so far, also by another program on the same category file, as the id mark is
    // read again and written under its lock (platform::ReplaceLock).
    // Requires: the table is open.
    std::int32_t Add(const std::string& name, const std::string& extensions);
    // Stores both texts trimmed into the category with that TypeID, then saves; false, with
    // nothing saved, when there is none.
    bool Modify(std::int32_t typeId, const std::string& name, const std::string& extensions);
    // Deletes the category with that TypeID, then saves; false, with nothing saved, when there
    // is none.
    bool Delete(std::int32_t typeId);

private:
    bool Locate(std::int32_t typeId);
    // Saves the table to the category file, then the id mark beside it. Raises
    // platform::EFCreateError naming the mark file when that cannot be written.
    void Save();

    dmq::TdmqCustomMemTable& m_table;
    std::string m_fileName;
    Saver m_save;
};

} // namespace app
