#include "converter/CDCnvDMUnit.h"

#include <cassert>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/DMUnit_Schema.h"
#include "app/core/DirKodGENUnit.h"
#include "converter/CDCnvDMUnit_Older.h"
#include "converter/dmqCompress.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/Streams.h"

namespace vrtimport {

namespace {

constexpr const char* kCatalogueBackupExt = ".CD$";
constexpr const char* kTypeBackupExt = ".TY$";
// The numbered names a backup takes when the plain one holds something else.
constexpr const char* kFurtherBackupExt = ".BAK";
// The catalogue conversion reports its progress every this many records.
constexpr int kCatalogueProgressStep = 1000;

// Enough of each engine's load to tell the generations apart: the definitions and one record.
constexpr int kDetectionLoadLimit = 1;

bool EntryExists(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0;
}

// False also when either file cannot be read.
bool SameBytes(const std::string& first, const std::string& second)
{
    const int a = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = a >= 0 && b >= 0;
    struct stat infoA
    {
    }, infoB{};
    same = same && ::fstat(a, &infoA) == 0 && ::fstat(b, &infoB) == 0 &&
           infoA.st_size == infoB.st_size;
    char bufferA[65536];
    char bufferB[65536];
    while (same) {
        const ssize_t gotA = ::read(a, bufferA, sizeof bufferA);
        if (gotA <= 0) {
            same = gotA == 0;
            break;
        }
        std::size_t gotB = 0;
        while (same && gotB < static_cast<std::size_t>(gotA)) {
            const ssize_t got = ::read(b, bufferB + gotB, static_cast<std::size_t>(gotA) - gotB);
            same = got > 0;
            gotB += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        same = same && std::equal(bufferA, bufferA + gotA, bufferB);
    }
    if (a >= 0) {
        ::close(a);
    }
    if (b >= 0) {
        ::close(b);
    }
    return same;
}

// Saves table over the file at path, whose inode stays (the temporary file's descriptor is kept
// open for the rename).
void SaveInPlace(dmq::TdmqMemTable& table, const std::string& path)
{
    platform::TFileStream stream(path, platform::fmCreate);
    table.SaveToStream(stream);
}

} // namespace

TDataModule1::TDataModule1()
{
    using dmq::ProgressBit;
    const dmq::TdmqProgressCodes loadSaveCopy =
        ProgressBit(dmq::mtpcLoad) | ProgressBit(dmq::mtpcSave) | ProgressBit(dmq::mtpcCopy);
    for (dmq::TdmqMemTable* table : {&MemTable4, &MemTable4Old}) {
        table->SetAttachMaxCount(1);
        table->SetLocaleID(1024);
    }
    MemTable4.SetProgressFlags(loadSaveCopy | ProgressBit(dmq::mtpcPack));
    MemTable4.SetDefaultFormat(&BinaryStreamFormat4);
    MemTable4.SetPersistentFormat(&BinaryStreamFormat4);
    MemTable4.OnProgress = [this](db::TDataSet& dataSet, int percentage,
                                  dmq::TdmqProgressCode code) {
        MemTable4Progress(dataSet, percentage, code);
    };
    MemTable4Old.SetProgressFlags(loadSaveCopy);
    MemTable4Old.SetDefaultFormat(&BinaryStreamFormat4Old);
    MemTable4Old.SetPersistentFormat(&BinaryStreamFormat4Old);
    BinaryStreamFormat4Old.OnCompress = [this](db::TDataSet& dataSet, platform::TStream& input,
                                               platform::TStream& output) {
        dmqBinaryStreamFormat1Compress(dataSet, input, output);
    };
    BinaryStreamFormat4Old.OnDeCompress = [this](db::TDataSet& dataSet, platform::TStream& input,
                                                 platform::TStream& output) {
        dmqBinaryStreamFormat1DeCompress(dataSet, input, output);
    };
}

TDataModule1::~TDataModule1() = default;

std::int32_t TDataModule1::DetectCatalogueVersion(const std::string& name)
{
    try {
        TOlderTable old;
        old.LoadFromFile(name, kDetectionLoadLimit);
        return kCatalogueVersion12;
    } catch (...) {
        // Not a file of the older engine: the current one decides.
    }
    std::int32_t version = kCatalogueVersion18;
    try {
        MemTable4.SetLoadLimit(kDetectionLoadLimit);
        MemTable4.LoadFromFile(name);
        if (MemTable4.FindField("SDirID") != nullptr) {
            version = kCatalogueVersionCurrent;
        }
    } catch (...) {
        version = kCatalogueVersion18;
    }
    MemTable4.SetLoadLimit(0);
    MemTable4.Close();
    return version;
}

std::int32_t TDataModule1::ConvertCatalogue12()
{
    return Convert(
        kCatalogueBackupExt, true, [this](const std::string& path) { PrepareNewCatalogue(path); },
        [this](db::TDataSet& source) { CopyCatalogueRecords(source); });
}

std::int32_t TDataModule1::ConvertCatalogue18()
{
    return Convert(
        kCatalogueBackupExt, false, [this](const std::string& path) { PrepareNewCatalogue(path); },
        [this](db::TDataSet& source) { CopyCatalogueRecords(source); });
}

std::int32_t TDataModule1::ConvertTypeTable()
{
    return Convert(
        kTypeBackupExt, true, [this](const std::string& path) { PrepareNewTypeTable(path); },
        [this](db::TDataSet& source) { CopyTypeRecords(source); });
}

std::int32_t TDataModule1::Convert(const char* backupExtension, bool olderSource,
                                   const std::function<void(const std::string&)>& prepare,
                                   const Transfer& transfer)
{
    if (!MakeBackup(backupExtension)) {
        ShowMessage("Konvertálási hiba!\rA biztonsági mentés (" + BackupFileName +
                    ") nem hozható létre.");
        return kConvertBackupFailed;
    }
    const std::string target = platform::writeTargetOf(SourceFileName);
    const int fd = platform::createTemporaryBeside(target, TempFileName);
    std::int32_t result = kConvertDone;
    std::unique_ptr<TOlderTable> older;
    db::TDataSet* source = nullptr;
    try {
        if (fd < 0) {
            throw platform::EFCreateError::ForFile(target);
        }
        prepare(TempFileName);
        if (olderSource) {
            older = std::make_unique<TOlderTable>();
            older->LoadFromFile(SourceFileName);
            source = &older->Table();
        } else {
            MemTable4Old.LoadFromFile(SourceFileName);
            if (!MemTable4Old.Active()) {
                MemTable4Old.Open();
            }
            source = &MemTable4Old;
        }
        source->First();
        // On the empty table this starts a blank record, which the first append discards and
        // an empty source keeps.
        MemTable4.Edit();
        RecordTotal = source->RecordCount();
        StartBar(RecordTotal);
        transfer(*source);
        MemTable4.Post();
        SaveInPlace(MemTable4, TempFileName);
        MemTable4.Close();
    } catch (...) {
        result = kConvertReadFailed;
    }
    try {
        if (source != nullptr) {
            source->Close();
        }
        MemTable4.Close();
    } catch (...) {
        // The tables are done with; only the files count.
    }
    older.reset();
    if (result != kConvertDone) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(TempFileName.c_str());
        }
        ShowMessage("Konvertálási hiba!\rHiba a megnyitáskor/átalakításkor.");
        return result;
    }
    if (!ReplaceSource(fd, TempFileName, target)) {
        ShowMessage("Konvertálási hiba!\rAz átalakított állomány nem hozható létre új néven (" +
                    SourceFileName + ").");
        return kConvertWriteFailed;
    }
    return kConvertDone;
}

bool TDataModule1::ReplaceSource(int fd, const std::string& temporary, const std::string& target)
{
    return platform::replaceWithTemporary(fd, temporary, target);
}

bool TDataModule1::MakeBackup(const char* extension)
{
    const std::string plain = platform::ChangeFileExt(SourceFileName, extension);
    BackupFileName = plain;
    // A backup that differs may be the only good copy left by an earlier, broken run.
    for (int n = 1; EntryExists(BackupFileName) && !SameBytes(BackupFileName, SourceFileName);
         ++n) {
        BackupFileName = plain + kFurtherBackupExt + std::to_string(n);
    }
    return platform::CopyFileOver(SourceFileName, BackupFileName);
}

void TDataModule1::PrepareNewCatalogue(const std::string& path)
{
    MemTable4.Close();
    app::DefineCatalogueFields(MemTable4);
    MemTable4.Open();
    MemTable4.Refresh();
    SaveInPlace(MemTable4, path);
}

void TDataModule1::PrepareNewTypeTable(const std::string& path)
{
    MemTable4.Close();
    app::DefineCategoryFields(MemTable4);
    MemTable4.Open();
    MemTable4.Refresh();
    SaveInPlace(MemTable4, path);
    MemTable4.Close();
    MemTable4.LoadFromFile(path);
    if (!MemTable4.Active()) {
        MemTable4.Open();
    }
}

void TDataModule1::CopyCatalogueRecords(db::TDataSet& source)
{
    assert(DirKodGen != nullptr);
    app::TDirKodGen& codes = *DirKodGen;
    db::TField& fileID = source.FieldByName("FileID");
    db::TField& nev = source.FieldByName("Nev");
    db::TField& sorszam = source.FieldByName("Sorszam");
    db::TField& tipusKod = source.FieldByName("TipusKod");
    db::TField& kategoriaKod = source.FieldByName("KategoriaKod");
    db::TField& datum = source.FieldByName("Datum");
    db::TField& meret = source.FieldByName("Meret");
    db::TField& cdid = source.FieldByName("CDID");
    db::TField& megjegyzes = source.FieldByName("Megjegyzes");
    const app::CatalogueFields target(MemTable4);
    int done = 0;
    while (!source.Eof()) {
        MemTable4.Append();
        const std::int32_t id = fileID.AsInteger();
        target.FileID.SetAsInteger(id);
        const std::string name = nev.AsString();
        switch (tipusKod.AsInteger()) {
        case app::rkFile: {
            // Older catalogues store a file's path below the root in its name.
            const std::size_t slash = name.rfind('\\');
            const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
            target.Nev.SetAsString(name.substr(cut));
            target.SDirID.SetAsInteger(codes.GetCode(std::string_view(name).substr(0, cut)));
            break;
        }
        case app::rkFolder:
            target.Nev.SetAsString(name);
            codes.AddWithNumber(name, id);
            target.SDirID.SetAsInteger(codes.GetCode(app::ParentDirectoryOf(name)));
            break;
        case app::rkDisc:
            codes.ClearCodes();
            target.Nev.SetAsString(name);
            target.SDirID.SetAsInteger(-1);
            break;
        default:
            break;
        }
        target.NevLathato.SetAsString(std::string());
        target.Sorszam.SetAsInteger(sorszam.AsInteger());
        target.TipusKod.SetAsInteger(tipusKod.AsInteger());
        target.KategoriaKod.SetAsInteger(kategoriaKod.AsInteger());
        target.CDID.SetAsInteger(cdid.AsInteger());
        target.Datum.SetAsDateTime(datum.AsDateTime());
        target.Meret.SetAsLargeInt(meret.AsLargeInt());
        target.Megjegyzes.SetAsString(megjegyzes.AsString());
        source.Next();
        ++done;
        if (!source.Eof() && (done + 1) % kCatalogueProgressStep == 0) {
            RecordDone = done + 1;
            MoveBar(RecordDone);
        }
    }
}

void TDataModule1::CopyTypeRecords(db::TDataSet& source)
{
    db::TField& typeID = source.FieldByName("TypeID");
    db::TField& tipusNev = source.FieldByName("TipusNev");
    db::TField& ext = source.FieldByName("Ext");
    db::TField& targetTypeID = MemTable4.FieldByName("TypeID");
    db::TField& targetTipusNev = MemTable4.FieldByName("TipusNev");
    db::TField& targetExt = MemTable4.FieldByName("Ext");
    int done = 0;
    while (!source.Eof()) {
        MemTable4.Append();
        targetTypeID.SetAsInteger(typeID.AsInteger());
        targetTipusNev.SetAsString(tipusNev.AsString());
        std::string extensions = ext.AsString();
        // Older versions knew these two video kinds only by the MPEG group.
        if (extensions.find("MPG;") != std::string::npos) {
            extensions += ";ASF;ANI";
        }
        targetExt.SetAsString(extensions);
        source.Next();
        RecordDone = ++done;
        MoveBar(RecordDone);
    }
}

void TDataModule1::StartBar(int total)
{
    if (HostProgressBar != nullptr) {
        HostProgressBar->SetMax(HostProgressBar->Context, total);
        HostProgressBar->SetMin(HostProgressBar->Context, 0);
        HostProgressBar->SetStep(HostProgressBar->Context, 1);
    }
}

void TDataModule1::MoveBar(int position)
{
    if (HostProgressBar != nullptr) {
        HostProgressBar->SetPosition(HostProgressBar->Context, position);
    }
}

void TDataModule1::MemTable4Progress(db::TDataSet&, int percentage, dmq::TdmqProgressCode)
{
    if (HostProgressBar == nullptr) {
        return;
    }
    if (percentage == 0) {
        HostProgressBar->SetMax(HostProgressBar->Context, 100);
    } else if (percentage != 100) {
        MoveBar(percentage);
    }
}

void TDataModule1::dmqBinaryStreamFormat1DeCompress(db::TDataSet&, platform::TStream& compressed,
                                                    platform::TStream& deCompressed)
{
    dmq::DecompressStreamLZH(compressed, deCompressed);
}

void TDataModule1::dmqBinaryStreamFormat1Compress(db::TDataSet&, platform::TStream& unCompressed,
                                                  platform::TStream& compressed)
{
    dmq::CompressStreamLZH(unCompressed, compressed);
}

void TDataModule1::ShowMessage(const std::string& text) const
{
    if (!ShowMessages) {
        return;
    }
    // The library has no window of its own; a lone carriage return breaks the line.
    std::string shown = "Hiba: " + text + "\n";
    for (char& c : shown) {
        if (c == '\r') {
            c = '\n';
        }
    }
    std::fputs(shown.c_str(), stderr);
}

} // namespace vrtimport
