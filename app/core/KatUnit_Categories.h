#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileReplace.h"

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
// Named after the file a link at categoryFileName names, so that every way to the file finds
// one mark. Stored as a decimal number and a line feed.
std::string CategoryIdMarkFileName(const std::string& categoryFileName);

// Two programs changed one category of the category file differently since this one loaded or
// last saved it: this program's change stays.
struct TCategoryConflict
{
    // This program's version, which stays; none when this program deleted the category.
    std::optional<TCategory> Kept;
    // The other program's version, which is lost; none when that program deleted it.
    std::optional<TCategory> Lost;
};

struct TCategoryMerge
{
    std::vector<TCategory> Categories;
    std::vector<TCategoryConflict> Conflicts;
};

// Merges the categories this program holds (mine) and those now in the file (theirs), both
// grown from base, by TypeID: a category added, changed or deleted by one side only is as that
// side left it; where both changed one differently, mine stays and a conflict tells. theirs'
// order comes first, then the categories only mine holds, in its order.
TCategoryMerge MergeCategories(const std::vector<TCategory>& base,
                               const std::vector<TCategory>& mine,
                               const std::vector<TCategory>& theirs);

// The category edits of the categories dialog on the category table (TypMemTable). Every change
// is saved to the category file at once, merged with what another program saved there since
// (see Add); the table is never marked modified.
class TCategoryEditor
{
public:
    // Writes table to a file (the data module's SaveTable); raises on failure.
    using Saver = std::function<void(dmq::TdmqCustomMemTable& table, const std::string& fileName)>;

    // Requires: table (with the category schema) outlives the editor. Applies the id mark of
    // categoryFileName at once (see ApplyIdMark). An open table counts as the file's state
    // until Load.
    TCategoryEditor(dmq::TdmqCustomMemTable& table, std::string categoryFileName, Saver save);

    // Loads the table from the category file through its DefaultFormat and opens it, and
    // remembers the file as read, the state that a later change merges against. Applies the id
    // mark. Raises what the load raises; the table then holds what was read before the failure.
    void Load();

    // Raises the table's auto-increment minimum above the highest id in the id mark, so that
    // the next category gets a higher id whether the table is loaded before or after. A
    // missing or unreadable mark changes nothing. Call it again after reloading the table from
    // another category file.
    void ApplyIdMark();

    const std::string& FileName() const { return m_fileName; }

    // The categories in table order. Moves the table's cursor.
    std::vector<TCategory> Categories();
    // The category with that TypeID, or none. Moves the table's cursor.
    std::optional<TCategory> Find(std::int32_t typeId);

    // Appends a category with both texts trimmed, then saves. Returns its TypeID: above every id
    // handed out so far, also by another program on the same category file, as the id mark is
    // read again and written under the category file's lock (platform::ReplaceLock), which every
    // change takes. When the file has changed since this editor loaded or saved it, the save
    // reads it and merges (MergeCategories): what another program added, changed or deleted
    // stays so, and Conflicts() tells where both changed one category.
    // A failed save takes the change back out of the table and raises: platform::EFCreateError
    // naming the mark file or the category file, what reading a changed file raises, and
    // EFCreateError with EWOULDBLOCK when another program holds the lock too long.
    // Requires: the table is open.
    std::int32_t Add(const std::string& name, const std::string& extensions);
    // Stores both texts trimmed into the category with that TypeID, then saves as Add does;
    // false, with nothing saved, when there is none.
    bool Modify(std::int32_t typeId, const std::string& name, const std::string& extensions);
    // Deletes the category with that TypeID, then saves as Add does; false, with nothing saved,
    // when there is none.
    bool Delete(std::int32_t typeId);

    // What the last change that saved settled between this program and another; empty when
    // the file had not changed or nothing clashed.
    const std::vector<TCategoryConflict>& Conflicts() const { return m_conflicts; }

private:
    bool Locate(std::int32_t typeId);
    // Merges a changed file into the table, then saves the id mark and the table to the
    // category file; on failure the table goes back to before, and the failure propagates.
    // Requires: the category file's lock is held.
    void Save(const std::vector<TCategory>& before);
    // The table's records become categories, with their TypeIDs.
    void Replace(const std::vector<TCategory>& categories);

    dmq::TdmqCustomMemTable& m_table;
    std::string m_fileName;
    Saver m_save;
    // The category file as this editor last loaded or saved it: none when unknown.
    std::optional<platform::FileIdentity> m_identity;
    std::vector<TCategory> m_base;
    std::vector<TCategoryConflict> m_conflicts;
};

} // namespace app
