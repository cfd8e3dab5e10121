#pragma once

#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace db {
class TDataSet;
}

namespace dmq {
class TdmqCustomMemTable;
}

namespace app {

class TKDataSetToHTML;
class TKDatasetToText;

// The kinds of export file. Passed to the export operations; never renumber.
enum TExportKind : int
{
    ekTabText = 0,
    ekCsvText = 1,
    ekHtml = 2,
};

// The kind an export file gets by the upper-cased extension of its name (from the last dot of
// its last component): ".HTM" and ".HTML" ekHtml, ".TXT" ekTabText, ".CSV" ekCsvText; -1 for any
// other extension and for none.
int ExportKindOf(const std::string& fileName);

// A list view as an export reads it: the titles of all its columns, hidden ones included, and
// each row's texts as displayed (the caption, then the sub-items), in display order.
struct TExportList
{
    std::vector<std::string> Titles;
    std::vector<std::vector<std::string>> Rows;
};

// The page head that the exports give the HTML writer: the fixed lines, then title (markup as
// it is; values inside it escaped by the caller) followed by "<br><br>".
std::vector<std::string> ExportPageHeader(const std::string& title);
// The page foot: the creation time now in the default date-time text and the link to homePage
// (an http address).
std::vector<std::string> ExportPageFooter(platform::TDateTime now, const std::string& homePage);

// ExportListView's table: exp closed and redefined as "Sorszám" (auto-increment) and one
// 255-character text field per exported column, named by its title: the columns from the first
// up to the one at position column count minus skipCount. One row per list row but the parent
// row "<..>", numbered from exp's auto-increment minimum. Leaves exp open.
void FillListExport(dmq::TdmqCustomMemTable& exp, const TExportList& list, int skipCount);

// ExportDiscFiles' table: exp closed and redefined as "Sorszám" (integer), "Mappa" (255), "Név"
// (64 characters; longer names cut), "Méret" (64-bit), "Dátum", "Kategória" (32); one row per
// file record of source (its folder records skipped), sorted by "Mappa" then "Név" and numbered
// 1, 2, ... in that order. "Mappa" is what GetFolderOfFile gives for the file and "Kategória"
// what GetCategoryName gives for its KategoriaKod (from categories), both from one pass. Reads
// source from its first record to its end (the cursor stays there). Leaves exp open.
void FillDiscExport(dmq::TdmqCustomMemTable& exp, db::TDataSet& source, db::TDataSet& categories);

// Writes the open export table that both writers are bound to as kind into fileName: tab- or
// semicolon-separated text, or an HTML page with ExportPageHeader(title) and
// ExportPageFooter(Now, MakerWebSite()). Raises the writers' failures.
void WriteExport(TKDataSetToHTML& html, TKDatasetToText& text, int kind,
                 const std::string& fileName, const std::string& title);

} // namespace app
