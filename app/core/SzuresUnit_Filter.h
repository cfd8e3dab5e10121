#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/BrowseUnit.h"
#include "app/core/DMUnit_Export.h"
#include "platform/DateTime.h"

namespace db {
class TDataSet;
}

namespace app {

// Columns of the filter window's result list, in shown order; fcKind is hidden.
enum TFilterColumn : int
{
    fcName = 0,
    fcSize = 1,
    fcCategory = 2,
    fcDate = 3,
    fcDiscNumber = 4,
    fcDiscLabel = 5,
    fcKind = 6,
};
inline constexpr int kFilterColumnCount = 7;
// The export leaves the hidden kind column out.
inline constexpr int kFilterSkipCount = 2;

// The first entry of the filter window's category box.
inline constexpr const char* kAllCategoriesText = "<Minden kategóriában>";
// LastFilterText and LastCategoryText hold at most this many characters.
inline constexpr std::size_t kLastFilterTextLength = 255;

// The question asked before a run, if any.
enum class TFilterWarning
{
    None,
    // No name part and every category: the whole catalogue would be listed.
    NoCondition,
    // A name part (as typed) of fewer than 4 characters.
    ShortNamePart,
};
// For the name part as typed and whether the first category entry is selected.
TFilterWarning FilterWarningFor(std::string_view typed, bool allCategories);
// SearchText: typed without leading and trailing blanks, a to z upper-cased.
std::string FilterSearchText(std::string_view typed);
// The query table's filter: files only, or files and folders; of categoryId only when given.
std::string FilterExpression(bool filesOnly, std::optional<int> categoryId);
// text cut to kLastFilterTextLength characters.
std::string CutFilterText(std::string_view text);
// Whether a record's Nev holds searchText (already folded as FilterSearchText folds), comparing
// with a to z folded only, as findTextAZ finds it; an empty searchText matches every name.
bool NameMatches(std::string_view nev, std::string_view searchText);

// One row of the result list with the values its columns show and sort by.
struct TFilterRow
{
    // A file's folder path, a backslash and its name (the name alone in the disc root); a
    // folder's whole path below the disc root.
    std::string Caption;
    std::int64_t Size = 0;
    platform::TDateTime Date = 0;
    std::int32_t FileID = 0;
    // Index into the result's discs; -1 when the disc list has no such disc ("??").
    std::int32_t Disc = -1;
    // Index into the result's category names; 0 for none.
    std::int32_t Category = 0;
    // TipusKod: 0 file, 1 folder.
    std::int16_t Kind = 0;
    bool HasDate = false;
};

// The folder code to path map a fill reads (GetFolderOfFile's answers).
struct TFolderPaths
{
    // FileID to Nev of folder records.
    std::unordered_map<std::int32_t, std::string> Paths;
    // True when the query shows every folder record of the catalogue: the walk then adds each
    // folder it passes to Paths, and Paths need hold none beforehand.
    bool Collect = false;
    // With Collect: every folder's path (FolderPaths), asked for only when a walk stops early
    // with files whose folder it had not passed.
    std::function<std::unordered_map<std::int32_t, std::string>()> Complete;
};

// What a fill asks of its caller after each record.
struct TFilterFillHooks
{
    // Lets pending messages through; may set the cancel flag.
    std::function<void()> ProcessMessages;
    // Read before each record; true ends the fill.
    std::function<bool()> CancelRequested;
};

// The filter window's result list: its rows in shown order, the disc list and category names
// they were filled with, the sort. Moves no table's cursor but the ones named.
class TFilterResult
{
public:
    const std::vector<TFilterRow>& Rows() const { return m_rows; }
    std::size_t RowCount() const { return m_rows.size(); }
    // The shown text of a column (see TFilterColumn) of row.
    std::string ColumnText(std::size_t row, int column) const;

    // Removes every row and forgets the fill's disc list and category names.
    void Clear();
    // Removes the rows after the first count (count-downs clear from the end).
    void Truncate(std::size_t count);

    // FillResultList's walk: from the first record of query (QueryMemT, attached and filtered)
    // to its end or until hooks.CancelRequested(), one row per record whose Nev holds searchText,
    // in table order, appended to the rows. hooks.ProcessMessages runs before each record
    // (before the cancel flag is read again). folders gives the folder paths, discs is the main
    // window's disc list and categories TypeID to name (CategoryNames); disc number and label,
    // folder path and category name come from them as GetDiscNumberAndLabel, GetFolderOfFile
    // and GetCategoryName give them. Returns the number of records visited. Engine errors
    // propagate; the rows found before stay.
    std::size_t Fill(db::TDataSet& query, std::string_view searchText, TFolderPaths& folders,
                     const std::vector<TDiscItem>& discs,
                     const std::unordered_map<int, std::string>& categories,
                     const TFilterFillHooks& hooks);

    // ListView2ColumnClick's sort: stably by kind (files before folders), then stably by
    // column as ListView2Compare orders it: captions and the texts of the category, label and
    // kind columns ignoring the case of a to z; sizes and disc numbers as numbers (folders'
    // "[Mappa]" and an unknown disc's "??" compare equal to everything, so those rows keep
    // their places); dates by their value, none first. SortColumn is column afterwards.
    void Sort(int column);
    int SortColumn = 0;

    // The rows as an export reads them: the titles of all columns, each row's shown texts but
    // the hidden kind.
    TExportList ExportList(const std::vector<std::string>& titles) const;

private:
    void SortPass(int column);
    // Stable sort of the rows at places (ascending) by keys (one per place) among those places.
    template <typename Key>
    void SortPlaces(const std::vector<std::uint32_t>& places, const std::vector<Key>& keys);
    // Stable sort of the rows that keyOf gives a key among their own places; the rows it gives
    // none (texts that are no number) stay where they are.
    template <typename Key, typename KeyOf>
    void SortRowsBy(KeyOf keyOf);
    std::string DiscNumber(std::int32_t disc) const;
    std::string DiscLabel(std::int32_t disc) const;

    std::vector<TFilterRow> m_rows;
    std::vector<TDiscItem> m_discs;
    // Index 0 is the empty name of no category.
    std::vector<std::string> m_categoryNames{std::string()};
};

// A byte string whose order as std::string compares them is compareTextAZ's order of the texts
// (equal exactly when compareTextAZ finds them equal): each character folded a to z and written
// as its code key, one byte below 0xFF, else 0xFF and three bytes.
std::string TextSortKeyAZ(std::string_view text);

// The folder code to path map of GetFolderOfFile: FileID to Nev of every folder record of query
// (the first of each FileID), read through the filter "TipusKod=1"; the query's own filter and
// its Filtered state are back afterwards, its cursor moved.
std::unordered_map<std::int32_t, std::string> FolderPaths(db::TDataSet& query);

} // namespace app
