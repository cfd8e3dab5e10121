// The conversion data module where the library's exports cannot reach: a result that cannot be
// written or written back, and a backup file that cannot be replaced.

#include "converter/CDCnvDMUnit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/DirKodGENUnit.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "tests/converter/ConverterFiles.h"
#include "tests/support/FaultyStream.h"
#include "tests/support/ReadFile.h"
#include "tests/support/SeededRandom.h"
#include "tests/support/TempTree.h"
#include "tests/support/UnwritableFolder.h"

namespace {

using namespace convtest;
using testsupport::readFile;

// Renaming the result over the source fails, as on a full or failing disc.
class FailingReplace : public vrtimport::TDataModule1
{
protected:
    // Answers false without touching the ReplacementFile, so the source keeps its old bytes, and
    // the module must turn the answer into kConvertWriteFailed and clear its temporary file away.
    bool ReplaceSource(platform::ReplacementFile&) override { return false; }
};

// One record of each kind, the disc first. The folder and the file name their disc by CDID 2,
// which is the disc's FileID, and the file's Nev carries the folder's path.
const std::vector<OldRecord> kCatalogue = {
    {2, "CD001", app::rkDisc, 1, 7, 650'000'000},
    {3, "dir", app::rkFolder, 0, 2, -1},
    {4, "dir\\a.txt", app::rkFile, 0, 2, 10},
};

// The module gets only the address of codes, so codes must outlive the conversion. ShowMessages is
// on because the failure tests compare the text written to stderr.
template <typename Module>
void Prepare(Module& module, app::TDirKodGen& codes, const std::string& source)
{
    module.SourceFileName = source;
    module.ShowMessages = true;
    module.DirKodGen = &codes;
}

TEST(CDCnvDMUnit, AResultThatCannotReplaceTheSourceLeavesSourceAndBackupWhole)
{
    testsupport::TempTree tree;
    const std::string old = olderCatalogue(kCatalogue);
    const std::string source = tree.write("Katalog.VRT", old);
    app::TDirKodGen codes;
    FailingReplace module;
    Prepare(module, codes, source);
    testing::internal::CaptureStderr();
    EXPECT_EQ(module.ConvertCatalogue12(), vrtimport::kConvertWriteFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nAz átalakított állomány nem hozható létre új néven (" +
                  source + ").\n");
    EXPECT_EQ(readFile(source), old);
    EXPECT_EQ(readFile(tree.path("Katalog.CD$")), old);
    // The two entries are the source and its backup; a temporary file left behind would make
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

// The temporary file cannot take the table: the empty one of the preparation (save 1) or the
// converted one (save 2), as on a full disc.
class FailingSave : public vrtimport::TDataModule1
{
public:
    // failingSave counts from 1, since SaveTemporary raises m_saves before comparing: with 2 the
    // first save reaches the base class and the second throws.
    explicit FailingSave(int failingSave) : m_failingSave(failingSave) {}

protected:
    void SaveTemporary(dmq::TdmqMemTable& table, const std::string& path) override
    {
        if (++m_saves == m_failingSave) {
            // Thrown before the base class is called, so this save writes nothing to path. The
            // exception must not leave the conversion, which has to answer with a return code.
            throw platform::EWriteError("Stream write error");
        }
        TDataModule1::SaveTemporary(table, path);
    }

private:
    int m_failingSave;
    int m_saves = 0;
};

struct SaveFailureCase
{
    bool category;
    int failingSave;
};

class SaveFailures : public testing::TestWithParam<SaveFailureCase>
{};

TEST_P(SaveFailures, AreWriteFailuresThatLeaveSourceAndBackupWhole)
{
    const SaveFailureCase& c = GetParam();
    testsupport::TempTree tree;
    const std::string old =
        c.category ? olderCategoryFile({{1, "Video", "MPG;"}}) : olderCatalogue(kCatalogue);
    const std::string source = tree.write(c.category ? "Vortil.TYP" : "Katalog.VRT", old);
    app::TDirKodGen codes;
    FailingSave module(c.failingSave);
    Prepare(module, codes, source);
    testing::internal::CaptureStderr();
    // Whichever save fails, both conversions must give the same code and the same text; only the
    // source's path in the message differs.
    EXPECT_EQ(c.category ? module.ConvertTypeTable() : module.ConvertCatalogue12(),
              vrtimport::kConvertWriteFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nAz átalakított állomány nem hozható létre új néven (" +
                  source + ").\n");
    EXPECT_EQ(readFile(source), old);
    // The backup has to be complete even when save 1 fails, so it must be taken before the first
    // save.
    EXPECT_EQ(readFile(tree.path(c.category ? "Vortil.TY$" : "Katalog.CD$")), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveFailures,
                         testing::Values(SaveFailureCase{false, 1}, SaveFailureCase{false, 2},
                                         SaveFailureCase{true, 1}, SaveFailureCase{true, 2}),
                         [](const testing::TestParamInfo<SaveFailureCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores: {true, 2} becomes category_save2.
                             return std::string(info.param.category ? "category" : "catalogue") +
                                    "_save" + std::to_string(info.param.failingSave);
                         });

// The converted table's save fails among its records, as when the disc fills: after the
// conversion has made, written and freed batches of them.
class FailingAmongRecords : public vrtimport::TDataModule1
{
protected:
    void SaveTemporary(dmq::TdmqMemTable& table, const std::string& path) override
    {
        // The save of the empty prepared table goes through; if it failed, the conversion would
        // stop before the converted table's save.
        if (++m_saves == 1) {
            TDataModule1::SaveTemporary(table, path);
            return;
        }
        // The converted table goes to a stream instead of path, so the write error rises from
        // inside SaveToStream, whereas FailingSave throws before the table is written at all.
        testsupport::FaultyStream stream;
        stream.failWritesAfter(100'000);
        table.SaveToStream(stream);
    }

private:
    int m_saves = 0;
};

TEST(CDCnvDMUnit, ASaveThatFailsAmongTheRecordsIsAWriteFailure)
{
    testsupport::TempTree tree;
    std::vector<OldRecord> records = {{2, "CD", app::rkDisc}};
    // One disc and 3000 files give 3001 records. At 1024 a batch that is two full batches, 2048
    // records, and 953 more.
    for (int i = 3; i < 3003; ++i) {
        records.push_back({i, "dir\\f" + std::to_string(i) + ".txt", app::rkFile, 0, 2, i});
    }
    const std::string old = olderCatalogue(records);
    const std::string source = tree.write("Katalog.VRT", old);
    app::TDirKodGen codes;
    FailingAmongRecords module;
    Prepare(module, codes, source);
    module.ShowMessages = false;
    EXPECT_EQ(module.ConvertCatalogue12(), vrtimport::kConvertWriteFailed);
    EXPECT_EQ(readFile(source), old);
    EXPECT_EQ(readFile(tree.path("Katalog.CD$")), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

TEST(CDCnvDMUnit, TheTemporaryFileHasAUniqueNameBesideTheSource)
{
    testsupport::TempTree tree;
    const std::string source = tree.write("Katalog.VRT", olderCatalogue(kCatalogue));
    // Had the conversion taken this fixed name for its temporary file, the bytes here would be
    // lost.
    tree.write("Katalog.CD2", "another conversion's file");
    app::TDirKodGen codes;
    vrtimport::TDataModule1 module;
    Prepare(module, codes, source);
    ASSERT_EQ(module.ConvertCatalogue12(), vrtimport::kConvertDone);
    // Being in the source's folder keeps the rename over the source within one file system, where
    // it can replace the file in one step.
    EXPECT_EQ(std::filesystem::path(module.TempFileName).parent_path(), tree.root());
    EXPECT_NE(module.TempFileName, source);
    EXPECT_FALSE(std::filesystem::exists(module.TempFileName));
    EXPECT_EQ(readFile(tree.path("Katalog.CD2")), "another conversion's file");
}

TEST(CDCnvDMUnit, AReadOnlyBackupGivesMinusOneAndLeavesTheSource)
{
    testsupport::TempTree tree;
    const std::string old = olderCatalogue(kCatalogue);
    const std::string source = tree.write("Vortil.TYP", olderCategoryFile({{1, "Video", "MPG;"}}));
    const std::string categories = readFile(source);
    tree.write("Vortil.TY$", categories);
    // The backup already exists and the immutable attribute keeps it from being overwritten or
    // replaced, so the conversion must stop before it changes the source.
    testsupport::ImmutableFile backup(tree.path("Vortil.TY$"));
    // Setting the attribute takes privileges and a file system that supports it.
    if (!backup.Made()) {
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    }
    vrtimport::TDataModule1 module;
    module.SourceFileName = source;
    EXPECT_EQ(module.ConvertTypeTable(), vrtimport::kConvertBackupFailed);
    EXPECT_EQ(readFile(source), categories);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

// The conversion's records as the table's own edit path makes them, record by record: append,
// set the fields, post.
std::string PlainConversion(const std::string& oldFile, const std::string& target)
{
    dmq::TdmqMemTable source;
    dmq::TdmqBinaryStreamFormat older;
    older.sfDataTypeHeader = 0;
    source.LoadFromFileUsingFormat(oldFile, &older);
    dmq::TdmqMemTable table;
    dmq::TdmqBinaryStreamFormat format;
    table.SetDefaultFormat(&format);
    app::DefineCatalogueFields(table);
    table.Open();
    app::TDirKodGen codes;
    for (source.First(); !source.Eof(); source.Next()) {
        table.Append();
        const app::TCatalogueFields t(table);
        const std::string nev = source.FieldByName("Nev").AsString();
        const int kind = source.FieldByName("TipusKod").AsInteger();
        const std::int32_t id = source.FieldByName("FileID").AsInteger();
        t.FileID.SetAsInteger(id);
        if (kind == app::rkFile) {
            const std::size_t slash = nev.rfind('\\');
            const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
            t.Nev.SetAsString(nev.substr(cut));
            t.SDirID.SetAsInteger(codes.GetCode(nev.substr(0, cut)));
        } else if (kind == app::rkFolder) {
            t.Nev.SetAsString(nev);
            // The path is entered under the folder's own FileID before the files below it ask for
            // their code, so a folder's record must precede its contents.
            codes.AddWithNumber(nev, id);
            t.SDirID.SetAsInteger(codes.GetCode(app::ParentDirectoryOf(nev)));
        } else if (kind == app::rkDisc) {
            // Paths start anew on each disc and two discs may hold the same one; codes kept from
            // the previous disc could link a file to a folder there.
            codes.ClearCodes();
            t.Nev.SetAsString(nev);
            t.SDirID.SetAsInteger(-1);
        }
        // From here on the fields are set for every kind. A record of an unknown kind took none of
        // the branches above, so its Nev and SDirID stay as Append left them.
        t.NevLathato.SetAsString("");
        // AsInteger also turns a number declared Float into a whole one, so the module's rounding
        // has to agree with the field's.
        for (const char* name : {"Sorszam", "TipusKod", "KategoriaKod", "CDID"}) {
            table.FieldByName(name).SetAsInteger(source.FieldByName(name).AsInteger());
        }
        // Nulls are not tested for: a null Datum or Megjegyzes is set to whatever its typed
        // accessor returns, and the module must write the same.
        t.Datum.SetAsDateTime(source.FieldByName("Datum").AsDateTime());
        t.Meret.SetAsLargeInt(source.FieldByName("Meret").AsLargeInt());
        t.Megjegyzes.SetAsString(source.FieldByName("Megjegyzes").AsString());
        table.Post();
    }
    table.SaveToFile(target);
    return readFile(target);
}

// The records of an older catalogue as a version-18 one: the current layout without SDirID, in
// the compressed container.
std::string Version18Of(const std::string& oldFile)
{
    dmq::TdmqMemTable source;
    dmq::TdmqBinaryStreamFormat older;
    older.sfDataTypeHeader = 0;
    source.LoadFromFileUsingFormat(oldFile, &older);
    dmq::TdmqMemTable table;
    defineVersion18Fields(table);
    table.Open();
    for (source.First(); !source.Eof(); source.Next()) {
        table.Append();
        // The target's fields lead and each finds its source by name, so a column that the
        // version-18 layout lacks is dropped.
        for (int i = 0; i < table.FieldCount(); ++i) {
            db::TField& field = table.Fields()[i];
            const db::TField& from = source.FieldByName(field.FieldName());
            // A null is not copied, so the field stays as Append left it instead of receiving a
            // converted value.
            if (!from.IsNull()) {
                field.SetAsVariant(from.AsVariant());
            }
        }
        table.Post();
    }
    platform::TMemoryStream stream;
    dmq::TdmqBinaryStreamFormat format;
    table.SaveToStreamUsingFormat(stream, &format);
    const auto* data = reinterpret_cast<const char*>(stream.Memory());
    return container(std::string(data, data + stream.Size()));
}

// Catalogues of random discs, folder trees and files, with comments, sizes past 32 bits and a
// record of an unknown kind now and then; up to maxEntries folders and files a disc.
std::vector<OldRecord> RandomCatalogue(testsupport::SeededRandom& random, int maxEntries)
{
    std::vector<OldRecord> records;
    std::int32_t id = 2;
    const int discs = random(1, 4);
    for (int d = 0; d < discs; ++d) {
        const std::int32_t disc = id;
        // Values in a braced list are evaluated left to right, so the draws come in a fixed order
        // and a seed repeats its catalogue. The entries below need this record's id as their CDID,
        // hence the copy in disc before id++ moves on.
        records.push_back({id++, "CD" + std::to_string(d), app::rkDisc, d + 1, random(0, 1 << 30),
                           random(0, 1 << 30), random(0, 1) != 0 ? "Le\xEDr\xE1s" : ""});
        // The empty path is the root, so there is always a folder to pick. Only folders already
        // recorded join the list, which puts a parent's record before its children's.
        std::vector<std::string> folders = {""};
        const int entries = random(0, maxEntries);
        for (int e = 0; e < entries; ++e) {
            // Refers into folders, so it must not be used after the push_back below, which may
            // move the strings; prefix is a copy and stays valid.
            const std::string& parent =
                folders[static_cast<std::size_t>(random(0, static_cast<int>(folders.size()) - 1))];
            const std::string prefix = parent.empty() ? "" : parent + "\\";
            // 0 to 2 make a folder, 3 to 8 a file, and 9 a record of kind 7, which none of
            // PlainConversion's branches handles.
            const int pick = random(0, 9);
            if (pick < 3) {
                const std::string folder =
                    prefix + (random(0, 1) != 0 ? "Mappa" : "mappa") + std::to_string(e);
                folders.push_back(folder);
                records.push_back({id++, folder, app::rkFolder, 0, disc, -1});
            } else {
                const std::int16_t kind = pick == 9 ? 7 : app::rkFile;
                // The cast comes before the shift, which would overflow an int. A draw of 4096
                // gives 4294967296, the first size past 32 bits; the largest draw gives 2 to the
                // power of 40.
                records.push_back({id++, prefix + "f" + std::to_string(e) + ".txt", kind, 0, disc,
                                   static_cast<std::int64_t>(random(0, 1 << 20)) << 20,
                                   random(0, 3) == 0 ? "megjegyz\xE9s" : ""});
                records.back().DatumNull = random(0, 4) == 0;
            }
        }
    }
    return records;
}

TEST(CDCnvDMUnit, WritesTheRecordsTheEditPathWrites)
{
    testsupport::SeededRandom random(20261216);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        testsupport::TempTree tree;
        // Every fourth file declares one number Float, which only its field converts: each
        // record is then read through the cursor instead of where it is stored.
        const char* const kFloatFields[] = {"Sorszam", "KategoriaKod", "CDID", "Meret"};
        // The Float rounds are 3, 7, 11, 15 and 19. The value lies between -100 and 100 in steps
        // of a quarter, so a draw of 10 gives 2.5 and the rounding of halves and of negative
        // numbers is covered.
        const FloatField asFloat =
            round % 4 != 3 ? FloatField{}
                           : FloatField{kFloatFields[random(0, 3)], random(-400, 400) / 4.0};
        // Every fifth round past the 1024 records that the conversion makes at a time, so
        // that later records take the place of earlier ones.
        const int maxEntries = round % 5 == 4 ? 1500 : 60;
        const std::string source =
            tree.write("Katalog.VRT", olderCatalogue(RandomCatalogue(random, maxEntries), asFloat));
        // This and the version-18 copy must be made before the loop, because the conversion
        // replaces source with its result.
        const std::string expected = PlainConversion(source, tree.path("plain.VRT"));
        // The same records as a version-18 file, which the current engine generation reads; its
        // layout has no Float field.
        const std::string newer = tree.write("Katalog18.VRT", Version18Of(source));
        for (const bool olderSource : {true, false}) {
            if (!olderSource && !asFloat.Name.empty()) {
                continue;
            }
            SCOPED_TRACE(olderSource ? "version 12" : "version 18");
            app::TDirKodGen codes;
            vrtimport::TDataModule1 module;
            const std::string file = olderSource ? source : newer;
            Prepare(module, codes, file);
            ASSERT_EQ(olderSource ? module.ConvertCatalogue12() : module.ConvertCatalogue18(),
                      vrtimport::kConvertDone);
            // Compared whole: a difference shows as its size, not as two dumps of the file.
            const std::string converted = readFile(file);
            EXPECT_EQ(converted.size(), expected.size());
            EXPECT_TRUE(converted == expected);
        }
    }
}

} // namespace
