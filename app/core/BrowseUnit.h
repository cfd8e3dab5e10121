#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/DateTime.h"

namespace db {
class TDataSet;
class TField;
} // namespace db

namespace app {

// Columns of the contents list, in shown order; 4 and 5 are hidden.
enum TContentsColumn : int
{
    ccName = 0,
    ccSize = 1,
    ccCategory = 2,
    ccDate = 3,
    ccId = 4,
    ccType = 5,
};
// The sort column that orders by record kind (files before folders).
inline constexpr int kSortByKind = 5;
inline constexpr int kContentsColumnCount = 6;
// Columns of the disc list: number, label, the disc record's FileID (hidden).
inline constexpr int kDiscColumnCount = 3;

inline constexpr const char* kParentCaption = "<..>";
inline constexpr const char* kFolderSizeText = "[Mappa]";

// One item of the contents list, with the raw values its columns sort by.
struct TContentsItem
{
    enum class Kind : std::int8_t
    {
        Parent = -1,
        File = 0,
        Folder = 1,
    };

    Kind ItemKind = Kind::File;
    // -1 for the parent item.
    std::int32_t FileID = -1;
    std::string Caption;
    // Index into the main window's image list.
    std::uint8_t Picture = 0;
    std::string SizeText;
    std::string CategoryText;
    std::string DateText;
    std::int64_t Size = 0;
    bool HasDate = false;
    platform::TDateTime Date = 0;

    // The shown text of a column (see TContentsColumn); empty for any other column.
    std::string ColumnText(int column) const;
};

// One item of the disc list.
struct TDiscItem
{
    std::string Number;
    std::string Label;
    std::int32_t FileID = 0;

    std::string ColumnText(int column) const;
};

// What the details panel shows of one record.
struct TRecordDetails
{
    bool Found = false;
    // The comment as the memo shows it: its lines joined by "\n".
    std::string MemoText;
    // KategoriaKod; -1 for none.
    std::int16_t CategoryId = -1;
};

// TypeID to TipusNev of categories (the category table), the first category of each id, as
// GetCategoryName finds it; empty when the table is closed or cannot be read. Moves its cursor.
std::unordered_map<int, std::string> CategoryNames(db::TDataSet& categories);

// The comment's lines (split at CR LF, LF or CR; a break at the very end starts no line)
// joined by "\n".
std::string MemoTextFromComment(std::string_view comment);
// The memo's lines (same split), each followed by CR LF.
std::string CommentFromMemoText(std::string_view memoText);

// The browsing state of the main window and the work behind its disc list, contents list and
// details panel, on the catalogue table and the category table. The item vectors are the shown
// order of both lists; the window's models present them. Single-record look-ups go through
// Locate on FileID; a listing walks only the shown disc's records, from its disc record
// forward. Every operation moves the catalogue table's cursor. Engine errors propagate.
class TBrowser
{
public:
    // Requires: both tables outlive the browser; the catalogue has the catalogue fields and the
    // category table the category fields whenever they are open.
    TBrowser(db::TDataSet& catalogue, db::TDataSet& categories)
        : m_catalogue(catalogue), m_categories(categories)
    {}

    // The view state. CurrentDiscId: the shown disc's FileID as text (empty before any disc);
    // CurrentPath: the shown folder below the disc root, empty for the root, otherwise ending
    // with a backslash; SelectedId: the record the details panel shows, -1 for none;
    // SortColumn: shared by both lists, kSortByKind orders by kind.
    std::string CurrentDiscId;
    std::string CurrentPath;
    std::int32_t SelectedId = -1;
    int SortColumn = 0;

    const std::vector<TDiscItem>& Discs() const { return m_discs; }
    const std::vector<TContentsItem>& Contents() const { return m_contents; }
    // The folder code the contents list shows (1 the root, else the folder's FileID); 0 before
    // any listing.
    std::int32_t CurrentFolderCode() const { return m_folderCode; }

    // FillDiscList: CurrentPath := empty; both lists emptied; one disc item per disc record, in
    // table order (not sorted), read under a filter on disc records; the catalogue's filter
    // expression and state are kept. Requires: the catalogue is open.
    void FillDiscs();

    // ListView1Click with the disc item at row selected: CurrentDiscId and SelectedId := its
    // FileID, CurrentPath := empty, the root listed. A disc whose record has gone shows an empty
    // list. Returns the disc's status text (number " : " label). Requires: row is a disc row.
    std::string ShowDisc(int row);
    // ListView1Click with no disc selected: SelectedId := -1.
    void ShowNoDisc();

    // ListFolder: the contents list := the children of the folder code of the shown disc, the
    // parent item first unless at the root, sorted by kind and then by SortColumn. The walk
    // starts after the disc record (the record with FileID CurrentDiscId and kind 2) and ends at
    // the first record of another disc; with no such disc record the list holds only the parent
    // item (if any).
    void ListFolder(std::int32_t code);
    // Sets CurrentPath (empty or ending with a backslash) and lists code; the find command's
    // way of showing a hit.
    void ListFolderAt(const std::string& path, std::int32_t code);
    // The current folder listed again (after a category change).
    void ListCurrentFolder() { ListFolder(m_folderCode); }

    // ListView2Click with row selected (-1 for none): for a record item, SelectedId := its
    // FileID and its details; for none or the parent item, SelectedId := -1 and nothing found.
    TRecordDetails SelectContentsItem(int row);

    enum class TOpenResult
    {
        // Nothing happened: no item, or its record has gone.
        Nothing,
        // The item is a file: the start command's business.
        File,
        // The list shows the folder entered or the one above.
        Navigated,
    };
    // ListView2DblClick / Enter on the item at row (-1 for none): a folder is entered
    // (CurrentPath grows by its caption and a backslash), the parent item goes one level up.
    // Going up to a folder whose record cannot be found leaves the view unchanged.
    TOpenResult OpenItem(int row);
    // ToolButton3Click / Backspace: when the first item is the parent item, opens it.
    bool GoUp();
    // Whether the up command is enabled (UpdateUpButton).
    bool CanGoUp() const { return !CurrentPath.empty(); }

    // A click on a contents column header or a "Állománylista rendezés" item: sorted by kind,
    // then SortColumn := column and sorted by it.
    void SortContents(int column);
    // A click on a disc column header or a "CD lista rendezés" item: SortColumn := column and
    // the disc list sorted once.
    void SortDiscs(int column);

    // ShowRecordDetails: the comment and category of the record with FileID id.
    TRecordDetails RecordDetails(std::int32_t id);
    // MegjMentSBClick: Megjegyzes of the record SelectedId := the memo's lines, each ending with
    // CR LF. False when no record has that FileID (nothing saved); on true the caller sets
    // CatalogueModified.
    bool SaveComment(std::string_view memoText);
    // The record part of XTipusokCBChange: KategoriaKod of the record SelectedId := typeId.
    // False when no record has that FileID; on true the caller sets CatalogueModified and lists
    // the current folder again.
    bool AssignCategory(std::int16_t typeId);

    // TipusKod of the record with FileID id; -1 when there is none or the look-up fails.
    int RecordKindById(std::int32_t id);
    // Number and label of the disc item whose FileID is id; "??" twice when the list has none.
    void GetDiscNumberAndLabel(std::int32_t id, std::string& number, std::string& label) const;
    // Row of the contents item whose FileID is id (the parent item skipped), or -1.
    int ContentsRowOf(std::int32_t id) const;
    // Row of the disc item whose FileID is id, or -1.
    int DiscRowOf(std::int32_t id) const;

private:
    // Moves to the record with FileID id (and kind, when kind >= 0); false when none.
    bool LocateRecord(std::int32_t id, int kind);
    // FileID of the shown disc's folder record whose Nev is path (without trailing backslash).
    bool FindFolderCode(const std::string& path, std::int32_t& code);
    std::int32_t CurrentDiscFileID() const;
    void SortContentsBy(int column);

    db::TDataSet& m_catalogue;
    db::TDataSet& m_categories;
    std::vector<TDiscItem> m_discs;
    std::vector<TContentsItem> m_contents;
    std::int32_t m_folderCode = 0;
};

} // namespace app
