/*
 * Presents a flat catalogue table as discs and folders, keeping the disc list and the contents of
 * one open folder in memory. FillDiscs has to run first; ShowDisc then picks the disc within which
 * ListFolder, OpenItem and GoUp move, with CurrentDiscId and CurrentPath as the shared position. A
 * listing scans the records that follow the disc's own record, so it relies on a disc's records
 * standing together behind it. Selecting sets SelectedId, and SaveComment and AssignCategory find
 * their record by it, because browsing moves the table's cursor.
 */
#include "app/core/BrowseUnit.h"

#include <algorithm>
#include <unordered_map>

#include "app/core/FilterScope.h"
#include "app/core/SegedUnit_Drives.h"
#include "catalogue/DMUnit_Schema.h"
#include "catalogue/DirKodGENUnit.h"
#include "engine/DB.h"
#include "platform/Convert.h"
#include "platform/TextCompare.h"

namespace app {
namespace {

constexpr std::uint8_t kParentPicture = 0;
constexpr std::uint8_t kFolderPicture = 1;

// The lines are views into text, which must outlive them. A final line break opens no further
// line: "a\r\n" is one line, while "a\r\n\r\n" is "a" and an empty one.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // A carriage return followed by a line feed is one break, so both are skipped; either
            // of them alone counts as a break too.
            i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string SizeText(std::int64_t size)
{
    return size == 0 ? std::string() : platform::formatThousands(size);
}

// Each run of items of one kind sorted on its own: the passes that compare items of different
// kinds as equal keep the kind groups of the first pass.
template <typename Less>
void SortWithinKindRuns(std::vector<TContentsItem>::iterator first,
                        std::vector<TContentsItem>::iterator last, Less less)
{
    while (first != last) {
        auto runEnd = std::find_if(first, last, [first](const TContentsItem& item) {
            return item.ItemKind != first->ItemKind;
        });
        // Stable, so items that compare equal keep the order an earlier sort gave them.
        std::stable_sort(first, runEnd, less);
        first = runEnd;
    }
}

} // namespace

// Maps TypeID to name in one pass, so that a listing need not search the category table for each
// record. The pass moves that table's cursor. A closed table gives an empty map.
std::unordered_map<int, std::string> CategoryNames(db::TDataSet& categories)
{
    std::unordered_map<int, std::string> names;
    try {
        if (!categories.Active()) {
            return names;
        }
        const TCategoryFields f(categories);
        categories.First();
        while (!categories.Eof()) {
            // emplace does not overwrite: if a TypeID occurs twice, the first record's name stays.
            names.emplace(f.TypeID.AsInteger(), f.TipusNev.AsString());
            categories.Next();
        }
    } catch (const std::exception&) {
        // An unreadable category table names no category, as a failed GetCategoryName does.
        names.clear();
    }
    return names;
}

std::string TContentsItem::ColumnText(int column) const
{
    switch (column) {
    case ccName:
        return Caption;
    case ccSize:
        return SizeText;
    case ccCategory:
        return CategoryText;
    case ccDate:
        return DateText;
    case ccId:
        return std::to_string(FileID);
    case ccType:
        return ItemKind == Kind::Parent ? std::string()
                                        : std::to_string(static_cast<int>(ItemKind));
    default:
        return {};
    }
}

std::string TDiscItem::ColumnText(int column) const
{
    switch (column) {
    case 0:
        return Number;
    case 1:
        return Label;
    case 2:
        return std::to_string(FileID);
    default:
        return {};
    }
}

// Puts a line feed between lines and none after the last: "a\r\nb\r\n" becomes "a\nb".
// CommentFromMemoText turns that back into the stored form.
std::string MemoTextFromComment(std::string_view comment)
{
    std::string text;
    bool firstLine = true;
    for (std::string_view line : SplitLines(comment)) {
        if (!firstLine) {
            text += '\n';
        }
        firstLine = false;
        text += line;
    }
    return text;
}

// Ends each line with a break, the last included, so "a\nb" is stored as "a\r\nb\r\n". A comment
// stored without a final break gains one when saved. An empty memo gives an empty comment.
std::string CommentFromMemoText(std::string_view memoText)
{
    std::string comment;
    for (std::string_view line : SplitLines(memoText)) {
        comment += line;
        comment += "\r\n";
    }
    return comment;
}

void TBrowser::FillDiscs()
{
    // Both lists are emptied before the table is read, so if reading fails no rows of the former
    // content remain.
    CurrentPath.clear();
    m_discs.clear();
    m_contents.clear();
    m_folderCode = 0;
    const TCatalogueFields f(m_catalogue);
    // Named so that it lives until the function returns and covers the whole scan.
    const FilterScope discs(m_catalogue, std::string(TCatalogueFields::kTipusKod) + "=" +
                                             std::to_string(rkDisc));
    m_catalogue.First();
    while (!m_catalogue.Eof()) {
        if (f.TipusKod.AsInteger() == rkDisc) {
            m_discs.push_back({f.Sorszam.AsString(), f.Nev.AsString(), f.FileID.AsInteger()});
        }
        m_catalogue.Next();
    }
}

std::string TBrowser::ShowDisc(int row)
{
    // at() raises for a row outside the list, before the current disc or path has been changed.
    const TDiscItem& disc = m_discs.at(static_cast<std::size_t>(row));
    CurrentDiscId = std::to_string(disc.FileID);
    CurrentPath.clear();
    // The disc itself becomes the selection, so a comment or category saved now goes to the disc's
    // record.
    SelectedId = disc.FileID;
    ListFolder(kRootFolderCode);
    return disc.Number + " : " + disc.Label;
}

void TBrowser::ShowNoDisc()
{
    SelectedId = -1;
}

// An empty or non-numeric CurrentDiscId gives -1, which ListFolder and FindFolderCode treat as "no
// disc".
std::int32_t TBrowser::CurrentDiscFileID() const
{
    std::int32_t id = 0;
    return platform::TryStrToInt(CurrentDiscId, id) ? id : -1;
}

// On success the cursor stands on the record, which the callers build on. A negative kind accepts
// whatever kind is found. On a mismatch of kind the result is false although the cursor has moved.
bool TBrowser::LocateRecord(std::int32_t id, int kind)
{
    // One key for every look-up: the engine keeps one accelerator per key, built at its first
    // use. FileID is unique, so the kind is checked on the record found.
    if (!m_catalogue.Locate(TCatalogueFields::kFileID, db::Variant(id), 0)) {
        return false;
    }
    return kind < 0 || TCatalogueFields(m_catalogue).TipusKod.AsInteger() == kind;
}

// Lists the direct children of the folder with this code. CurrentPath must already name the same
// folder, empty for the root and otherwise ending in a backslash, because the parent row and the
// folder captions are derived from it. Without a valid disc, the list holds at most the parent
// row.
void TBrowser::ListFolder(std::int32_t code)
{
    m_folderCode = code;
    m_contents.clear();
    if (!CurrentPath.empty()) {
        TContentsItem parent;
        parent.ItemKind = TContentsItem::Kind::Parent;
        parent.Caption = kParentCaption;
        parent.Picture = kParentPicture;
        m_contents.push_back(std::move(parent));
    }
    const std::int32_t discId = CurrentDiscFileID();
    // The disc record by its FileID and kind: a disc whose serial number (its CDID) equals this
    // disc's id must not be taken for the first record of this disc.
    if (discId >= 0 && LocateRecord(discId, rkDisc)) {
        const std::unordered_map<int, std::string> categories = CategoryNames(m_categories);
        const TCatalogueFields f(m_catalogue);
        m_catalogue.Next();
        while (!m_catalogue.Eof()) {
            // The end of this disc's block: a record of another disc, one without a disc id, or
            // the next disc record.
            if (f.CDID.IsNull() || f.CDID.AsInteger() != discId ||
                f.TipusKod.AsInteger() == rkDisc) {
                break;
            }
            if (f.SDirID.AsInteger() == code) {
                TContentsItem item;
                const std::string name = f.Nev.AsString();
                if (f.TipusKod.AsInteger() == rkFolder) {
                    // A direct child: nothing below CurrentPath holds a backslash.
                    if (name.size() <= CurrentPath.size() ||
                        name.compare(0, CurrentPath.size(), CurrentPath) != 0 ||
                        name.find('\\', CurrentPath.size()) != std::string::npos) {
                        // continue jumps over the Next at the end of the loop, so the cursor has
                        // to advance here or the scan would stay on this record.
                        m_catalogue.Next();
                        continue;
                    }
                    item.ItemKind = TContentsItem::Kind::Folder;
                    item.Caption = name.substr(CurrentPath.size());
                    item.Picture = kFolderPicture;
                    item.SizeText = kFolderSizeText;
                } else {
                    item.ItemKind = TContentsItem::Kind::File;
                    item.Caption = name;
                    item.Picture = FileIconIndex(name);
                    // A record without a size counts as 0, which SizeText shows as a blank.
                    item.Size = f.Meret.IsNull() ? 0 : f.Meret.AsLargeInt();
                    item.SizeText = SizeText(item.Size);
                }
                item.FileID = f.FileID.AsInteger();
                if (!f.KategoriaKod.IsNull()) {
                    const auto category = categories.find(f.KategoriaKod.AsInteger());
                    // A code that the category table does not know leaves the text empty, as if no
                    // category were set.
                    if (category != categories.end()) {
                        item.CategoryText = category->second;
                    }
                }
                item.HasDate = !f.Datum.IsNull();
                if (item.HasDate) {
                    item.Date = f.Datum.AsDateTime();
                    item.DateText = platform::DateTimeToStr(item.Date);
                }
                m_contents.push_back(std::move(item));
            }
            m_catalogue.Next();
        }
    }
    // Grouping by kind comes first, because the name and size sorts work only inside the groups it
    // forms. The second pass applies the column the user chose last.
    SortContentsBy(kSortByKind);
    SortContentsBy(SortColumn);
}

// Takes path and code as given; the caller has to make sure that both mean the same folder and
// that a non-empty path ends in a backslash.
void TBrowser::ListFolderAt(const std::string& path, std::int32_t code)
{
    CurrentPath = path;
    ListFolder(code);
}

void TBrowser::SortContentsBy(int column)
{
    auto first = m_contents.begin();
    // The parent row is left out of the sorting and so remains first, where GoUp expects it.
    if (first != m_contents.end() && first->ItemKind == TContentsItem::Kind::Parent) {
        ++first;
    }
    const auto last = m_contents.end();
    switch (column) {
    case kSortByKind:
        std::stable_sort(first, last, [](const TContentsItem& a, const TContentsItem& b) {
            return a.ItemKind < b.ItemKind;
        });
        break;
    case ccName:
        SortWithinKindRuns(first, last, [](const TContentsItem& a, const TContentsItem& b) {
            return platform::compareTextAZ(a.Caption, b.Caption) < 0;
        });
        break;
    case ccSize:
        // Folders show "[Mappa]", equal to every size: their order stays.
        SortWithinKindRuns(first, last, [](const TContentsItem& a, const TContentsItem& b) {
            return a.ItemKind == TContentsItem::Kind::File && a.Size < b.Size;
        });
        break;
    case ccDate:
        // Sorts across kinds, so files and folders mix by date. Items without a date come before
        // the dated ones.
        std::stable_sort(first, last, [](const TContentsItem& a, const TContentsItem& b) {
            if (a.HasDate != b.HasDate) {
                return !a.HasDate;
            }
            return a.Date < b.Date;
        });
        break;
    default:
        std::stable_sort(first, last, [column](const TContentsItem& a, const TContentsItem& b) {
            return platform::compareTextAZ(a.ColumnText(column), b.ColumnText(column)) < 0;
        });
        break;
    }
}

// Repeats the two passes of ListFolder, so a click on a column gives the same grouping as opening
// the folder anew. The sorts are stable, so ties keep their former order. The column stays in
// SortColumn for the next folder.
void TBrowser::SortContents(int column)
{
    SortColumn = kSortByKind;
    SortContentsBy(SortColumn);
    SortColumn = column;
    SortContentsBy(SortColumn);
}

void TBrowser::SortDiscs(int column)
{
    // ListFolder reads the same SortColumn, so a column chosen for the discs also applies to the
    // next folder listed.
    SortColumn = column;
    if (column == 0) {
        std::stable_sort(m_discs.begin(), m_discs.end(),
                         [](const TDiscItem& a, const TDiscItem& b) {
                             return CompareNumericText(a.Number, b.Number) < 0;
                         });
    } else {
        std::stable_sort(
            m_discs.begin(), m_discs.end(), [column](const TDiscItem& a, const TDiscItem& b) {
                return platform::compareTextAZ(a.ColumnText(column), b.ColumnText(column)) < 0;
            });
    }
}

TRecordDetails TBrowser::SelectContentsItem(int row)
{
    // The parent row stands for no record, so it clears the selection just as a row outside the
    // list does.
    if (row < 0 || row >= static_cast<int>(m_contents.size()) ||
        m_contents[static_cast<std::size_t>(row)].ItemKind == TContentsItem::Kind::Parent) {
        SelectedId = -1;
        return {};
    }
    SelectedId = m_contents[static_cast<std::size_t>(row)].FileID;
    return RecordDetails(SelectedId);
}

// Follows the parent row or a folder by listing the new place; for a file it only reports the kind
// and leaves the rest to the caller.
TBrowser::TOpenResult TBrowser::OpenItem(int row)
{
    if (row < 0 || row >= static_cast<int>(m_contents.size())) {
        return TOpenResult::Nothing;
    }
    // A copy, because ListFolder empties the vector that holds this row.
    const TContentsItem item = m_contents[static_cast<std::size_t>(row)];
    if (item.ItemKind == TContentsItem::Kind::Parent) {
        const std::string parentPath = ParentDirectoryOf(CurrentPath);
        std::int32_t code = kRootFolderCode;
        // An empty parent path is the root, whose code is known without a search. Otherwise the
        // backslash is cut off for the look-up, "Docs\" becoming "Docs", as the records store it.
        // CurrentPath changes only after the folder was found, so a failure leaves the view as it
        // was.
        if (!parentPath.empty() &&
            !FindFolderCode(parentPath.substr(0, parentPath.size() - 1), code)) {
            return TOpenResult::Nothing;
        }
        CurrentPath = parentPath;
        ListFolder(code);
        return TOpenResult::Navigated;
    }
    // The record decides, not the item: it may have changed or gone since the list was filled.
    switch (RecordKindById(item.FileID)) {
    case rkFile:
        return TOpenResult::File;
    case rkFolder:
        // From "Docs\" the folder "Old" leads to "Docs\Old\". The folder's FileID is the code its
        // children carry in SDirID.
        CurrentPath += item.Caption + "\\";
        ListFolder(item.FileID);
        return TOpenResult::Navigated;
    default:
        return TOpenResult::Nothing;
    }
}

bool TBrowser::GoUp()
{
    // The root has no parent row, so there the answer is false.
    return !m_contents.empty() && m_contents.front().ItemKind == TContentsItem::Kind::Parent &&
           OpenItem(0) == TOpenResult::Navigated;
}

// Searches the current disc's block, bounded as in ListFolder, for a folder whose full path equals
// path exactly, without a final backslash. code is changed only on success, and the table's cursor
// moves.
bool TBrowser::FindFolderCode(const std::string& path, std::int32_t& code)
{
    const std::int32_t discId = CurrentDiscFileID();
    if (discId < 0 || !LocateRecord(discId, rkDisc)) {
        return false;
    }
    const TCatalogueFields f(m_catalogue);
    m_catalogue.Next();
    while (!m_catalogue.Eof()) {
        if (f.CDID.IsNull() || f.CDID.AsInteger() != discId || f.TipusKod.AsInteger() == rkDisc) {
            return false;
        }
        if (f.TipusKod.AsInteger() == rkFolder && f.Nev.AsString() == path) {
            code = f.FileID.AsInteger();
            return true;
        }
        m_catalogue.Next();
    }
    return false;
}

// Reads a record's comment and category and then returns the cursor to the record it stood on, so
// showing details does not disturb the caller's position.
TRecordDetails TBrowser::RecordDetails(std::int32_t id)
{
    const TCatalogueFields f(m_catalogue);
    // Bof and Eof both true mean an empty table, where there is no record to remember.
    const bool hadRecord = !m_catalogue.Eof() || !m_catalogue.Bof();
    const std::int32_t previous = hadRecord && !f.FileID.IsNull() ? f.FileID.AsInteger() : -1;
    TRecordDetails details;
    if (LocateRecord(id, -1)) {
        details.Found = true;
        details.MemoText = MemoTextFromComment(f.Megjegyzes.AsString());
        const db::TField& category = f.KategoriaKod;
        // -1 stands for "no category"; a stored code is narrowed to 16 bits.
        details.CategoryId =
            category.IsNull() ? std::int16_t{-1} : static_cast<std::int16_t>(category.AsInteger());
    }
    if (previous >= 0) {
        LocateRecord(previous, -1);
    }
    return details;
}

// False when the selected record no longer exists. A failure while storing reaches the caller,
// after the edit has been cancelled.
bool TBrowser::SaveComment(std::string_view memoText)
{
    if (!LocateRecord(SelectedId, -1)) {
        return false;
    }
    m_catalogue.Edit();
    try {
        TCatalogueFields(m_catalogue).Megjegyzes.SetAsString(CommentFromMemoText(memoText));
        m_catalogue.Post();
    } catch (...) {
        // A failed post must not leave the catalogue in edit state for the next command.
        m_catalogue.Cancel();
        throw;
    }
    return true;
}

// Works like SaveComment. typeId is stored as given, without a look into the category table.
bool TBrowser::AssignCategory(std::int16_t typeId)
{
    if (!LocateRecord(SelectedId, -1)) {
        return false;
    }
    m_catalogue.Edit();
    try {
        TCatalogueFields(m_catalogue).KategoriaKod.SetAsInteger(typeId);
        m_catalogue.Post();
    } catch (...) {
        m_catalogue.Cancel();
        throw;
    }
    return true;
}

int TBrowser::RecordKindById(std::int32_t id)
{
    try {
        if (!LocateRecord(id, -1)) {
            return -1;
        }
        // LocateRecord has put the cursor on the record, so its kind can be read directly. An
        // exception counts as "no such record", and OpenItem then does nothing.
        return TCatalogueFields(m_catalogue).TipusKod.AsInteger();
    } catch (const std::exception&) {
        return -1;
    }
}

void TBrowser::GetDiscNumberAndLabel(std::int32_t id, std::string& number, std::string& label) const
{
    const int row = DiscRowOf(id);
    if (row < 0) {
        number = "??";
        label = "??";
        return;
    }
    number = m_discs[static_cast<std::size_t>(row)].Number;
    label = m_discs[static_cast<std::size_t>(row)].Label;
}

int TBrowser::ContentsRowOf(std::int32_t id) const
{
    for (std::size_t i = 0; i < m_contents.size(); ++i) {
        // The parent row is skipped because its FileID is not filled from a record.
        if (m_contents[i].ItemKind != TContentsItem::Kind::Parent && m_contents[i].FileID == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The row is valid for the present order only; a later SortDiscs or FillDiscs can move the disc.
int TBrowser::DiscRowOf(std::int32_t id) const
{
    for (std::size_t i = 0; i < m_discs.size(); ++i) {
        if (m_discs[i].FileID == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace app
