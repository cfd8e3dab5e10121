/*
 * Fills the export table from a list or from one disc's records, and writes it as tab-separated
 * text, semicolon-separated text or an HTML page. Each fill first closes the table and defines its
 * fields anew, because the field names serve as column titles. WriteExport takes no table: its
 * writers read the dataset they were bound to, so a fill has to come first. The disc export
 * gathers everything in memory, then adds the rows, sorts them and numbers them last.
 */
#include "app/core/DMUnit_Export.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/core/BuildSettings.h"
#include "app/core/SegedUnit.h"
#include "app/core/kdb2text.h"
#include "app/core/kds2html.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"
#include "platform/TextCompare.h"

namespace app {

namespace {

// FillListExport leaves out a row whose first cell is this text, as it stands for the way up and
// not for an item.
constexpr const char* kParentRowCaption = "<..>";

// The fields of the whole-disc export, in stored order; the exports show their names as the
// column titles.
constexpr const char* kExpSorszam = "Sorszám";
constexpr const char* kExpMappa = "Mappa";
constexpr const char* kExpNev = "Név";
constexpr const char* kExpMeret = "Méret";
constexpr const char* kExpDatum = "Dátum";
constexpr const char* kExpKategoria = "Kategória";

// Closed, without the sort order of an earlier export, and without fields.
void ResetExportTable(dmq::TdmqCustomMemTable& exp)
{
    if (exp.Active()) {
        // Drops the sort while the table is still open and has the fields it was sorted by.
        exp.SortByFields("", 0);
        exp.Close();
    }
    // Without this the new export's fields would be added to those of the last one.
    exp.FieldDefs().Clear();
}

struct FileRow
{
    std::int32_t FolderCode;
    std::string Name;
    std::int64_t Size;
    bool HasDate;
    platform::TDateTime Date;
    std::int32_t Category;
};

} // namespace

int ExportKindOf(const std::string& fileName)
{
    // Folding the case makes "List.Htm" and "LIST.HTM" the same kind. An extension not tested
    // below gives -1, for which WriteExport writes nothing.
    const std::string extension = platform::upperCaseAZ(ExtractFileExt(fileName));
    if (extension == ".HTM" || extension == ".HTML") {
        return ekHtml;
    }
    if (extension == ".TXT") {
        return ekTabText;
    }
    if (extension == ".CSV") {
        return ekCsvText;
    }
    return -1;
}

// Opens the html and body elements that ExportPageFooter closes. The title given is shown at the
// top of the body, while the title element is fixed. The charset declared here has to match the
// bytes the HTML writer produces.
std::vector<std::string> ExportPageHeader(const std::string& title)
{
    return {
        "<html>",
        " <head>  ",
        "   <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">",
        "   <meta name=\"GENERATOR\" content=\"Vortil - Brennix software\">",
        "   <title> Vortil </title>",
        " </head>",
        "<body>",
        title + "<br><br>",
    };
}

std::vector<std::string> ExportPageFooter(platform::TDateTime now, const std::string& homePage)
{
    std::string shown = homePage;
    // Shortens only the visible text by the seven characters of the prefix; the link target keeps
    // the full address. An address with another prefix is shown whole.
    if (shown.rfind("http://", 0) == 0) {
        shown.erase(0, 7);
    }
    return {
        "<br><br><center><small>Lista készült: " + platform::DateTimeToStr(now) + "<br><br>",
        "<a href=\"" + homePage + "\">" + shown + "</a></small></center>",
        "</body></html>",
    };
}

void FillListExport(dmq::TdmqCustomMemTable& exp, const TExportList& list, int skipCount)
{
    ResetExportTable(exp);
    const int columns = static_cast<int>(list.Titles.size());
    // With 5 columns, a skipCount of 2 exports the first 4. The clamp covers the ends: 0 would
    // give 6 and is held to 5, and 7 would give -1 and is held to 0.
    const int exported = std::clamp(columns - skipCount + 1, 0, columns);
    db::TFieldDefs& defs = exp.FieldDefs();
    // Takes field 0 and fills itself on posting, which is why list column i goes to field i + 1
    // below.
    defs.Add("Sorszám", db::ftAutoInc, 0, false);
    for (int i = 0; i < exported; ++i) {
        defs.Add(list.Titles[static_cast<std::size_t>(i)], db::ftString, 255, false);
    }
    exp.Open();
    for (const std::vector<std::string>& row : list.Rows) {
        if (!row.empty() && row.front() == kParentRowCaption) {
            continue;
        }
        exp.Append();
        // The second bound lets a row have fewer cells than there are titles; its remaining fields
        // stay unset.
        for (int i = 0; i < exported && i < static_cast<int>(row.size()); ++i) {
            exp.Fields()[i + 1].SetAsString(row[static_cast<std::size_t>(i)]);
        }
        exp.Post();
    }
}

void FillDiscExport(dmq::TdmqCustomMemTable& exp, db::TDataSet& source, db::TDataSet& categories)
{
    ResetExportTable(exp);
    db::TFieldDefs& defs = exp.FieldDefs();
    // A plain integer, not an auto-increment, because the numbers are given only after sorting.
    defs.Add(kExpSorszam, db::ftInteger, 0, false);
    defs.Add(kExpMappa, db::ftString, 255, false);
    defs.Add(kExpNev, db::ftString, 64, false);
    // The size of a file above 2 GB needs 64 bits.
    defs.Add(kExpMeret, db::ftLargeint, 0, false);
    defs.Add(kExpDatum, db::ftDateTime, 0, false);
    defs.Add(kExpKategoria, db::ftString, 32, false);
    exp.Open();

    // The first category of each TypeID, as a Locate on TypeID finds it.
    std::unordered_map<std::int32_t, std::string> categoryNames;
    {
        const TCategoryFields c(categories);
        for (categories.First(); !categories.Eof(); categories.Next()) {
            categoryNames.try_emplace(c.TypeID.AsInteger(), c.TipusNev.AsString());
        }
    }

    // One pass over the disc: the folders' paths by FileID and the files.
    std::unordered_map<std::int32_t, std::string> folders;
    // Rows wait here until the pass ends, since a folder's record may come after those of its
    // files.
    std::vector<FileRow> files;
    {
        const TCatalogueFields f(source);
        // A source just filtered stands on its first record already: going there again would
        // run the filter over the records before it once more. Walking to the end visits as
        // many records as the filtered count, without counting them in a pass of their own.
        if (!source.Bof()) {
            source.First();
        }
        for (; !source.Eof(); source.Next()) {
            const int recordKind = f.TipusKod.AsInteger();
            // Records of other kinds, such as the disc's own, are passed over.
            if (recordKind == rkFolder) {
                folders.try_emplace(f.FileID.AsInteger(), f.Nev.AsString());
            } else if (recordKind == rkFile) {
                // Tested first so that a missing date stays empty in the export instead of
                // becoming the date that 0.0 stands for.
                const bool hasDate = !f.Datum.IsNull();
                files.push_back({f.SDirID.AsInteger(), f.Nev.AsString(), f.Meret.AsLargeInt(),
                                 hasDate, hasDate ? f.Datum.AsDateTime() : 0.0,
                                 f.KategoriaKod.AsInteger()});
            }
        }
    }

    db::TField& mappa = exp.FieldByName(kExpMappa);
    db::TField& name = exp.FieldByName(kExpNev);
    db::TField& size = exp.FieldByName(kExpMeret);
    db::TField& date = exp.FieldByName(kExpDatum);
    db::TField& categoryName = exp.FieldByName(kExpKategoria);
    for (const FileRow& file : files) {
        exp.Append();
        // A file in the root, or one whose folder code is not in the map, keeps its folder field
        // unset.
        if (file.FolderCode != kRootFolderCode) {
            const auto folder = folders.find(file.FolderCode);
            if (folder != folders.end()) {
                mappa.SetAsString(folder->second);
            }
        }
        name.SetAsString(file.Name);
        size.SetAsLargeInt(file.Size);
        if (file.HasDate) {
            date.SetAsDateTime(file.Date);
        }
        const auto found = categoryNames.find(file.Category);
        if (found != categoryNames.end()) {
            categoryName.SetAsString(found->second);
        }
        exp.Post();
    }

    // Orders by folder, then by name. The number is no sort key, so writing it in the loop below
    // does not move the rows being walked.
    exp.SortByFields(std::string(kExpMappa) + ";" + kExpNev, 0);
    db::TField& number = exp.FieldByName(kExpSorszam);
    std::int32_t position = 0;
    // Numbers follow the sorted order: A/b, A/c and B/a get 1, 2 and 3, whatever their order in
    // the source.
    for (exp.First(); !exp.Eof(); exp.Next()) {
        exp.Edit();
        number.SetAsInteger(++position);
        exp.Post();
    }
}

void WriteExport(TKDataSetToHTML& html, TKDatasetToText& text, int kind,
                 const std::string& fileName, const std::string& title)
{
    switch (kind) {
    case ekTabText:
        // Set on each export because the same writer serves both text kinds and would otherwise
        // keep the last delimiter.
        text.Delimiter = '\t';
        text.SaveTextToFile(fileName);
        return;
    case ekCsvText:
        text.Delimiter = ';';
        text.SaveTextToFile(fileName);
        return;
    case ekHtml:
        // Built anew for each page, as the title and the time of writing change.
        html.Header = ExportPageHeader(title);
        html.Footer = ExportPageFooter(platform::Now(), MakerWebSite());
        html.SaveHTMLToFile(fileName);
        return;
    // An unknown kind, such as the -1 from ExportKindOf, creates no file and raises nothing, so
    // the caller has to check the kind itself.
    default:
        return;
    }
}

} // namespace app
