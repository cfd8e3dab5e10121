/*
 * Keeps a category table and its file in step, also when another program writes the same file.
 * Each edit takes the file's lock, notes the table's contents, changes one record and calls Save.
 * Save compares the file's identity with the one last seen, does a three-way merge against m_base
 * when they differ, then writes the id mark and the file. A failure after the change has begun
 * puts the noted contents back through Replace. A separate read-only snapshot answers extension
 * lookups.
 */
#include "app/core/KatUnit_Categories.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "platform/Streams.h"
#include "platform/TextCompare.h"

namespace app {
namespace {

// Only the leading number counts, so the line feed WriteIdMark adds is ignored: "12" and a line
// feed give 12. A missing file reads as empty text, which like a non-number or a value beyond 32
// bits yields no mark.
std::optional<std::int32_t> ReadIdMark(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

void WriteIdMark(const std::string& fileName, std::int32_t value)
{
    if (!platform::writeFileAtomically(fileName, std::to_string(value) + "\n")) {
        throw platform::EFCreateError::ForFile(fileName, errno);
    }
}

std::vector<TCategory> CategoriesOf(dmq::TdmqCustomMemTable& table)
{
    std::vector<TCategory> categories;
    if (!table.Active()) {
        return categories;
    }
    const TCategoryFields f(table);
    for (table.First(); !table.Eof(); table.Next()) {
        categories.push_back({f.TypeID.AsInteger(), f.TipusNev.AsString(), f.Ext.AsString()});
    }
    return categories;
}

bool SameTexts(const TCategory& a, const TCategory& b)
{
    return a.TipusNev == b.TipusNev && a.Ext == b.Ext;
}

using CategoryIndex = std::unordered_map<std::int32_t, const TCategory*>;

// The index points into categories, so the vector must outlive it and stay unchanged. emplace
// keeps the first of two equal TypeIDs.
CategoryIndex IndexOf(const std::vector<TCategory>& categories)
{
    CategoryIndex index;
    for (const TCategory& category : categories) {
        index.emplace(category.TypeID, &category);
    }
    return index;
}

const TCategory* Find(const CategoryIndex& index, std::int32_t typeId)
{
    const auto found = index.find(typeId);
    return found == index.end() ? nullptr : found->second;
}

// Every change holds the category file's lock from reading the id mark to the rename; raises
// when another program held it for the whole wait.
void CheckLock(const platform::ReplaceLock& lock, const std::string& fileName)
{
    if (lock.refused()) {
        throw platform::EFCreateError::ForFile(fileName, EWOULDBLOCK);
    }
}

} // namespace

// With base {1:A, 2:B}, mine {1:X} and theirs {1:Y, 2:B, 3:C}, the result is {1:X, 3:C} with one
// conflict, kept X and lost Y. Category 2 goes silently because they left it untouched. One that
// both sides deleted occurs in neither loop and so is gone too.
TCategoryMerge MergeCategories(const std::vector<TCategory>& base,
                               const std::vector<TCategory>& mine,
                               const std::vector<TCategory>& theirs)
{
    const CategoryIndex inBase = IndexOf(base);
    const CategoryIndex inMine = IndexOf(mine);
    const CategoryIndex inTheirs = IndexOf(theirs);
    TCategoryMerge merge;
    auto clash = [&merge](const TCategory* kept, const TCategory* lost) {
        merge.Conflicts.push_back({kept ? std::optional(*kept) : std::nullopt,
                                   lost ? std::optional(*lost) : std::nullopt});
    };
    for (const TCategory& their : theirs) {
        const TCategory* was = Find(inBase, their.TypeID);
        const TCategory* my = Find(inMine, their.TypeID);
        if (my == nullptr) {
            // Added by them, deleted by me, or deleted by me and changed by them.
            if (was == nullptr) {
                merge.Categories.push_back(their);
            } else if (!SameTexts(*was, their)) {
                clash(nullptr, &their);
            }
            continue;
        }
        // An id missing from base counts as changed on both sides, so equal texts merge quietly
        // and different ones clash.
        const bool myChange = was == nullptr || !SameTexts(*was, *my);
        const bool theirChange = was == nullptr || !SameTexts(*was, their);
        merge.Categories.push_back(myChange ? *my : their);
        if (myChange && theirChange && !SameTexts(*my, their)) {
            clash(my, &their);
        }
    }
    for (const TCategory& my : mine) {
        if (Find(inTheirs, my.TypeID) != nullptr) {
            continue;
        }
        const TCategory* was = Find(inBase, my.TypeID);
        // Added by me, or deleted by them and changed by me; deleted by them alone, it goes.
        if (was == nullptr) {
            merge.Categories.push_back(my);
        } else if (!SameTexts(*was, my)) {
            merge.Categories.push_back(my);
            clash(&my, nullptr);
        }
    }
    return merge;
}

TCategoryExtensions::TCategoryExtensions(dmq::TdmqCustomMemTable& table)
{
    try {
        const TCategoryFields f(table);
        for (table.First(); !table.Eof(); table.Next()) {
            // Upper-casing once here lets TypeOf compare without conversion; its argument must
            // already be upper case.
            m_entries.push_back({platform::upperCaseAZ(f.Ext.AsString()), f.TypeID.AsInteger()});
        }
    } catch (...) {
        // A failed read finds no category after the ones read so far.
    }
}

std::int32_t TCategoryExtensions::TypeOf(std::string_view upperExtension) const
{
    for (const Entry& entry : m_entries) {
        // A plain substring test: with the list ".JPG.PNG", ".PNG" matches, and the earliest
        // matching entry wins.
        if (entry.UpperExt.find(upperExtension) != std::string::npos) {
            return entry.TypeID;
        }
    }
    return -1;
}

std::string CategoryIdMarkFileName(const std::string& categoryFileName)
{
    return platform::writeTargetOf(categoryFileName) + ".maxid";
}

// m_identity stays empty here, so a save without a prior Load merges with whatever category file
// exists, taking the table's present records as base.
TCategoryEditor::TCategoryEditor(dmq::TdmqCustomMemTable& table, std::string categoryFileName,
                                 Saver save)
    : m_table(table), m_fileName(std::move(categoryFileName)), m_save(std::move(save)),
      m_base(CategoriesOf(table))
{
    ApplyIdMark();
}

void TCategoryEditor::Load()
{
    // Forgotten before anything can fail: after a broken load no old identity can match, and the
    // next save merges with the file on disk instead of overwriting it.
    m_identity.reset();
    m_base.clear();
    if (m_table.Active()) {
        m_table.Close();
    }
    // The identity of the file that is read, not of one that replaces it meanwhile.
    platform::TFileStream stream(m_fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    const std::optional<platform::FileIdentity> identity =
        platform::fileIdentityOf(stream.Handle());
    m_table.LoadFromStream(stream);
    if (!m_table.Active()) {
        m_table.Open();
    }
    m_identity = identity;
    m_base = CategoriesOf(m_table);
    ApplyIdMark();
}

void TCategoryEditor::ApplyIdMark()
{
    const std::optional<std::int32_t> mark = ReadIdMark(CategoryIdMarkFileName(m_fileName));
    // A mark of 12 raises a minimum of 5 to 13 and leaves one of 20 alone. The INT32_MAX test
    // comes first so that adding 1 cannot overflow.
    if (mark && *mark<INT32_MAX&& * mark + 1> m_table.AutoIncMinValue()) {
        m_table.SetAutoIncMinValue(*mark + 1);
    }
}

std::vector<TCategory> TCategoryEditor::Categories()
{
    return CategoriesOf(m_table);
}

std::optional<TCategory> TCategoryEditor::Find(std::int32_t typeId)
{
    if (!Locate(typeId)) {
        return std::nullopt;
    }
    const TCategoryFields f(m_table);
    return TCategory{typeId, f.TipusNev.AsString(), f.Ext.AsString()};
}

std::int32_t TCategoryEditor::Add(const std::string& name, const std::string& extensions)
{
    // Held until the method returns, so reading the mark, choosing the id and writing mark and
    // file form one step towards other programs that take this lock.
    const platform::ReplaceLock lock(m_fileName);
    CheckLock(lock, m_fileName);
    const std::vector<TCategory> before = Categories();
    // Another program may have handed out ids since the mark was read.
    ApplyIdMark();
    std::int32_t typeId = -1;
    try {
        m_table.Append();
        const TCategoryFields f(m_table);
        f.TipusNev.SetAsString(std::string(platform::Trim(name)));
        f.Ext.SetAsString(std::string(platform::Trim(extensions)));
        m_table.Post();
        // Read before Save, which may rebuild the table and move the cursor.
        typeId = f.TypeID.AsInteger();
    } catch (...) {
        Replace(before);
        throw;
    }
    Save(before);
    return typeId;
}

bool TCategoryEditor::Modify(std::int32_t typeId, const std::string& name,
                             const std::string& extensions)
{
    const platform::ReplaceLock lock(m_fileName);
    CheckLock(lock, m_fileName);
    const std::vector<TCategory> before = Categories();
    // Must follow Categories(), whose walk moves the cursor off the record to edit.
    if (!Locate(typeId)) {
        return false;
    }
    try {
        m_table.Edit();
        const TCategoryFields f(m_table);
        f.TipusNev.SetAsString(std::string(platform::Trim(name)));
        f.Ext.SetAsString(std::string(platform::Trim(extensions)));
        m_table.Post();
    } catch (...) {
        Replace(before);
        throw;
    }
    Save(before);
    return true;
}

bool TCategoryEditor::Delete(std::int32_t typeId)
{
    const platform::ReplaceLock lock(m_fileName);
    CheckLock(lock, m_fileName);
    const std::vector<TCategory> before = Categories();
    if (!Locate(typeId)) {
        return false;
    }
    try {
        m_table.Delete();
    } catch (...) {
        Replace(before);
        throw;
    }
    Save(before);
    return true;
}

bool TCategoryEditor::Locate(std::int32_t typeId)
{
    return m_table.Active() && m_table.Locate(TCategoryFields::kTypeID, db::Variant(typeId), 0);
}

void TCategoryEditor::Save(const std::vector<TCategory>& before)
{
    try {
        std::vector<TCategoryConflict> conflicts;
        const std::optional<platform::FileIdentity> onDisk = platform::fileIdentityOf(m_fileName);
        // A missing file skips the merge and is simply written anew. An unknown m_identity differs
        // from any file present, so that case merges.
        if (onDisk && onDisk != m_identity) {
            // The file is read into a table of its own, so m_table still holds this program's
            // records for the merge.
            dmq::TdmqMemTable file;
            file.SetDefaultFormat(m_table.DefaultFormat());
            file.LoadFromFile(m_fileName);
            if (!file.Active()) {
                file.Open();
            }
            TCategoryMerge merge = MergeCategories(m_base, Categories(), CategoriesOf(file));
            Replace(merge.Categories);
            conflicts = std::move(merge.Conflicts);
        }
        // The mark first: when the category file then fails, the mark is merely high.
        WriteIdMark(CategoryIdMarkFileName(m_fileName), m_table.AutoIncRunningMax());
        m_save(m_table, m_fileName);
        // Taken after the write, while the lock is held, so this editor's own save is not mistaken
        // for another program's at the next one.
        m_identity = platform::fileIdentityOf(m_fileName);
        m_base = Categories();
        // Set only once the save succeeded; after a failure the earlier conflicts remain.
        m_conflicts = std::move(conflicts);
    } catch (...) {
        // The table keeps only what the file holds: a later save would write the change
        // without the user knowing it stands.
        try {
            Replace(before);
        } catch (...) {
            // The save's failure is the one to tell.
        }
        throw;
    }
}

void TCategoryEditor::Replace(const std::vector<TCategory>& categories)
{
    // A failed edit may leave a record half entered; it is dropped before the table is emptied.
    if (m_table.State() == db::dsInsert || m_table.State() == db::dsEdit) {
        m_table.Cancel();
    }
    m_table.EmptyTable();
    const TCategoryFields f(m_table);
    for (const TCategory& category : categories) {
        m_table.Append();
        // The stored id is written explicitly, so that records keep their TypeIDs through a
        // rebuild.
        f.TypeID.SetAsInteger(category.TypeID);
        f.TipusNev.SetAsString(category.TipusNev);
        f.Ext.SetAsString(category.Ext);
        m_table.Post();
    }
}

} // namespace app
