#include "converter/CDCnvDMUnit.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "catalogue/DMUnit_Schema.h"
#include "catalogue/DirKodGENUnit.h"
#include "converter/CDCnvDMUnit_Older.h"
#include "converter/dmqCompress.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace vrtimport {

namespace {

namespace fs = std::filesystem;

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

// True when a and b name one folder entry: the same folder and the same name, letter case
// aside, which FAT ignores.
bool SameEntry(const std::string& a, const std::string& b)
{
    const fs::path first(a);
    const fs::path second(b);
    if (!platform::sameTextAZ(first.filename().string(), second.filename().string())) {
        return false;
    }
    const auto folderOf = [](const fs::path& file) {
        return platform::fileIdentityOf(file.has_parent_path() ? file.parent_path().string() : ".");
    };
    const std::optional<platform::FileIdentity> folderA = folderOf(first);
    const std::optional<platform::FileIdentity> folderB = folderOf(second);
    return !folderA || !folderB ||
           (folderA->Device == folderB->Device && folderA->Inode == folderB->Inode);
}

// True when path is one of several hard links to its file, not a symbolic link.
bool IsHardLink(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && info.st_nlink >= 2;
}

// The value of an integer field as AsInteger gives it (0 for null), read in its native form.
std::int32_t IntegerOf(const db::TField& field)
{
    const std::optional<std::int64_t> native =
        NativeInteger(field, [&field](void* buffer) { return field.GetData(buffer); });
    return native ? static_cast<std::int32_t>(*native) : field.AsInteger();
}

std::int64_t LargeIntOf(const db::TField& field)
{
    const std::optional<std::int64_t> native =
        NativeInteger(field, [&field](void* buffer) { return field.GetData(buffer); });
    return native ? *native : field.AsLargeInt();
}

// The native date-time value (milliseconds) that writing AsDateTime into a field stores.
double DateTimeOf(const db::TField& field)
{
    const std::optional<double> native =
        NativeDateTime(field, [&field](void* buffer) { return field.GetData(buffer); });
    return native ? *native
                  : platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(field.AsDateTime()));
}

// A text field's native value (zero-terminated UTF-8, the field's data size) in a buffer kept
// across records.
class NativeText
{
public:
    explicit NativeText(const db::TField& field)
        : m_buffer(static_cast<std::size_t>(field.DataSize()) + 1, '\0')
    {}

    const char* Data() const { return m_buffer.data(); }

    // The value of field, which is the field the buffer was made for; empty for null.
    std::string_view Read(const db::TField& field)
    {
        std::fill_n(m_buffer.begin(), m_length, '\0');
        m_length = field.GetData(m_buffer.data()) ? std::strlen(m_buffer.data()) : 0;
        return std::string_view(m_buffer.data(), m_length);
    }

    // Writes text, cut to the field's size in characters, into field of record.
    void Write(dmq::TdmqCommon& store, dmq::TdmqRecord& record, const db::TField& field,
               std::string_view text, db::TDataSet& writer)
    {
        const std::string_view kept =
            platform::utf8Left(text, static_cast<std::size_t>(field.Size()));
        std::fill_n(m_buffer.begin(), m_length, '\0');
        m_length = std::min(kept.size(), m_buffer.size() - 1);
        std::copy_n(kept.data(), m_length, m_buffer.begin());
        store.SetRecordFieldData(record, field, m_buffer.data(), writer);
    }

private:
    std::vector<char> m_buffer;
    std::size_t m_length = 0;
};

// Writes a native value of type T into a field of a record of the store: straight into the
// record where the field keeps it in line, else as SetRecordFieldData writes it.
template <typename T>
class TInLinePut
{
public:
    TInLinePut(const dmq::TdmqCommon& store, const db::TField& field, db::TDataSet& writer)
        : m_store(store), m_field(field), m_writer(writer),
          m_offset(store.InLineValueOffset(field, sizeof(T)))
    {}

    void Put(dmq::TdmqRecord& record, const T& value) const
    {
        if (m_offset >= 0) {
            dmq::TdmqCommon::SetInLineValue(record, m_offset, value);
        } else {
            m_store.SetRecordFieldData(record, m_field, &value, m_writer);
        }
    }

private:
    const dmq::TdmqCommon& m_store;
    const db::TField& m_field;
    db::TDataSet& m_writer;
    int m_offset;
};

// Where the file name starts in the name of an older catalogue's file record, which holds the
// file's path below the root.
std::size_t FileNameStart(std::string_view name)
{
    const std::size_t slash = name.rfind('\\');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// A catalogue source's records in table order from the cursor's on: each that the cursor is on
// read through the source's fields, those after it where they are stored as far as scan lets a
// pass over them go unseen.
class TSourceRows
{
public:
    explicit TSourceRows(db::TDataSet& source)
        : m_source(source), m_from(source), m_name(m_from.Nev)
    {}

    // Hands the records, with at least the values named, to take until it leaves one, which the
    // cursor is then on for the next call, or the source ends.
    void Take(const TCatalogueRowScan& scan, TRowValues values, const TCatalogueRowTake& take)
    {
        // take, noting whether it left the row for the cursor.
        bool left = false;
        const TCatalogueRowTake noting = [&](const TCatalogueSourceRow& row) {
            left = !take(row);
            return !left;
        };
        while (!m_source.Eof()) {
            if (!take(CursorRow())) {
                return;
            }
            if (!scan(m_from, values, noting)) {
                m_source.Next();
            } else if (left) {
                return;
            }
        }
    }

private:
    TCatalogueSourceRow CursorRow()
    {
        TCatalogueSourceRow row;
        row.FileID = IntegerOf(m_from.FileID);
        row.Nev = m_name.Read(m_from.Nev);
        row.Sorszam = IntegerOf(m_from.Sorszam);
        row.TipusKod = IntegerOf(m_from.TipusKod);
        row.KategoriaKod = IntegerOf(m_from.KategoriaKod);
        row.Datum = DateTimeOf(m_from.Datum);
        row.Meret = LargeIntOf(m_from.Meret);
        row.CDID = IntegerOf(m_from.CDID);
        m_comment = m_from.Megjegyzes.IsNull() ? std::string() : m_from.Megjegyzes.AsString();
        row.Megjegyzes = m_comment;
        return row;
    }

    db::TDataSet& m_source;
    const TCatalogueSourceFields m_from;
    NativeText m_name;
    std::string m_comment;
};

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
        if (MemTable4.FindField(app::TCatalogueFields::kSDirID) != nullptr) {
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
        [this](db::TDataSet& source, const TCatalogueRowScan& scan) {
            CodeCatalogueFolders(source, scan);
        },
        [this](db::TDataSet& source, const TCatalogueRowScan& scan, const std::string& path) {
            SaveCatalogueRecords(source, scan, path);
        });
}

std::int32_t TDataModule1::ConvertCatalogue18()
{
    return Convert(
        kCatalogueBackupExt, false, [this](const std::string& path) { PrepareNewCatalogue(path); },
        [this](db::TDataSet& source, const TCatalogueRowScan& scan) {
            CodeCatalogueFolders(source, scan);
        },
        [this](db::TDataSet& source, const TCatalogueRowScan& scan, const std::string& path) {
            SaveCatalogueRecords(source, scan, path);
        });
}

std::int32_t TDataModule1::ConvertTypeTable()
{
    return Convert(
        kTypeBackupExt, true, [this](const std::string& path) { PrepareNewTypeTable(path); },
        [this](db::TDataSet& source, const TCatalogueRowScan&) { CopyTypeRecords(source); },
        [this](db::TDataSet&, const TCatalogueRowScan&, const std::string& path) {
            SaveTemporary(MemTable4, path);
        });
}

std::int32_t TDataModule1::Convert(const char* backupExtension, bool olderSource,
                                   const std::function<void(const std::string&)>& prepare,
                                   const Transfer& transfer, const Save& save)
{
    if (!MakeBackup(backupExtension)) {
        ShowMessage("Konvertálási hiba!\rA biztonsági mentés (" + BackupFileName +
                    ") nem hozható létre.");
        return kConvertBackupFailed;
    }
    // A read-only source refuses the temporary file that would replace it: a write failure.
    platform::ReplacementFile replacement(SourceFileName);
    TempFileName = replacement.temporary();
    std::int32_t result = kConvertDone;
    // What a failure of the step under way means: writing the temporary file fails like
    // writing the result back.
    std::int32_t failure = kConvertWriteFailed;
    std::unique_ptr<TOlderTable> older;
    db::TDataSet* source = nullptr;
    try {
        if (!replacement.isOpen()) {
            throw platform::EFCreateError::ForFile(SourceFileName);
        }
        prepare(TempFileName);
        failure = kConvertReadFailed;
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
        // Both tables are this conversion's own: each store is locked once for a step over the
        // source instead of at every read and write.
        const auto overSource = [&](const std::function<void(const TCatalogueRowScan&)>& step) {
            const dmq::TdmqMemTable::TStoreLockScope targetLock(MemTable4);
            if (older) {
                TOlderTable& table = *older;
                older->WhileStoreLocked([&] {
                    step([&table](const TCatalogueSourceFields& fields, TRowValues values,
                                  const auto& take) {
                        return table.ScanCatalogueRows(fields, values, take);
                    });
                });
            } else {
                const dmq::TdmqMemTable::TStoreLockScope sourceLock(MemTable4Old);
                step([this](const TCatalogueSourceFields& fields, TRowValues values,
                            const auto& take) {
                    return ScanCatalogueRows(MemTable4Old, fields, values, take);
                });
            }
        };
        overSource([&](const TCatalogueRowScan& scan) { transfer(*source, scan); });
        if (MemTable4.State() == db::dsInsert) {
            MemTable4.Post();
        }
        failure = kConvertWriteFailed;
        overSource([&](const TCatalogueRowScan& scan) { save(*source, scan, TempFileName); });
        MemTable4.Close();
    } catch (...) {
        result = failure;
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
    // Without a commit the replacement removes the temporary file.
    if (result == kConvertDone && !ReplaceSource(replacement)) {
        result = kConvertWriteFailed;
    }
    if (result == kConvertReadFailed) {
        ShowMessage("Konvertálási hiba!\rHiba a megnyitáskor/átalakításkor.");
    } else if (result == kConvertWriteFailed) {
        ShowMessage("Konvertálási hiba!\rAz átalakított állomány nem hozható létre új néven (" +
                    SourceFileName + ").");
    }
    return result;
}

void TDataModule1::SaveTemporary(dmq::TdmqMemTable& table, const std::string& path)
{
    // Written in place: the temporary file's inode stays, its descriptor is kept open for the
    // commit.
    platform::TFileStream stream(path, platform::fmCreate);
    table.SaveToStream(stream);
}

bool TDataModule1::ReplaceSource(platform::ReplacementFile& replacement)
{
    return replacement.commit();
}

bool TDataModule1::MakeBackup(const char* extension)
{
    const std::string plain = platform::ChangeFileExt(SourceFileName, extension);
    BackupFileName = plain;
    // A backup that differs may be the only good copy left by an earlier, broken run.
    for (int n = 1;
         EntryExists(BackupFileName) && !platform::sameFileBytes(BackupFileName, SourceFileName);
         ++n) {
        BackupFileName = plain + kFurtherBackupExt + std::to_string(n);
    }
    // The source under its own backup name, or a backup that is a symbolic link to it, would
    // count as copied and then be replaced with the converted file: no copy of the original would
    // stay. A second hard link (a conversion that stopped leaves one) is another name of the
    // original, which the source's replacement by rename leaves alone.
    const std::optional<platform::FileIdentity> source = platform::fileIdentityOf(SourceFileName);
    const std::optional<platform::FileIdentity> backup = platform::fileIdentityOf(BackupFileName);
    const bool sameFile =
        source && backup && source->Device == backup->Device && source->Inode == backup->Inode;
    if (SameEntry(BackupFileName, platform::writeTargetOf(SourceFileName)) ||
        (sameFile && !IsHardLink(BackupFileName))) {
        return false;
    }
    // The source is replaced by rename, never written in place: a hard link keeps the original
    // without copying it. A file system without them gets a copy.
    return platform::LinkFileOver(SourceFileName, BackupFileName) ||
           platform::CopyFileOver(SourceFileName, BackupFileName);
}

void TDataModule1::PrepareNewCatalogue(const std::string& path)
{
    MemTable4.Close();
    app::DefineCatalogueFields(MemTable4);
    MemTable4.Open();
    MemTable4.Refresh();
    SaveTemporary(MemTable4, path);
}

void TDataModule1::PrepareNewTypeTable(const std::string& path)
{
    MemTable4.Close();
    app::DefineCategoryFields(MemTable4);
    MemTable4.Open();
    MemTable4.Refresh();
    SaveTemporary(MemTable4, path);
    MemTable4.Close();
    MemTable4.LoadFromFile(path);
    if (!MemTable4.Active()) {
        MemTable4.Open();
    }
}

void TDataModule1::CodeCatalogueFolders(db::TDataSet& source, const TCatalogueRowScan& scan)
{
    assert(DirKodGen != nullptr);
    app::TDirKodGen& codes = *DirKodGen;
    m_folderCodes.clear();
    m_folderCodes.reserve(static_cast<std::size_t>(std::max(RecordTotal, 0)));
    // The records that come take the place of the edit state's blank one.
    if (!source.Eof()) {
        MemTable4.Cancel();
    }
    // Files of one folder follow each other: the folder's code is looked up once for them.
    std::string lastFolder;
    std::int32_t lastFolderCode = 0;
    bool lastFolderKnown = false;
    TSourceRows(source).Take(scan, TRowValues::Folder, [&](const TCatalogueSourceRow& row) {
        const int done = static_cast<int>(m_folderCodes.size());
        if ((done + 1) % kCatalogueProgressStep == 0) {
            RecordDone = done + 1;
            MoveBar(RecordDone);
        }
        std::int32_t code = 0;
        switch (row.TipusKod) {
        case app::rkFile: {
            const std::string_view folder = row.Nev.substr(0, FileNameStart(row.Nev));
            if (!lastFolderKnown || folder != lastFolder) {
                lastFolderCode = codes.GetCode(folder);
                lastFolder = folder;
                lastFolderKnown = true;
            }
            code = lastFolderCode;
            break;
        }
        case app::rkFolder:
            codes.AddWithNumber(row.Nev, row.FileID);
            code = codes.GetCode(app::ParentDirectoryOf(row.Nev));
            lastFolderKnown = false;
            break;
        case app::rkDisc:
            codes.ClearCodes();
            code = -1;
            lastFolderKnown = false;
            break;
        default:
            break;
        }
        m_folderCodes.push_back(code);
        return true;
    });
}

void TDataModule1::SaveCatalogueRecords(db::TDataSet& source, const TCatalogueRowScan& scan,
                                        const std::string& path)
{
    // An empty source leaves the table the one record of its edit state.
    if (m_folderCodes.empty()) {
        SaveTemporary(MemTable4, path);
        return;
    }
    const app::TCatalogueFields target(MemTable4);
    dmq::TdmqCommon& store = MemTable4.Store();
    NativeText targetName(target.Nev);
    const NativeText noText(target.NevLathato);
    const TInLinePut<std::int32_t> fileId(store, target.FileID, MemTable4);
    const TInLinePut<std::int32_t> sdirId(store, target.SDirID, MemTable4);
    const TInLinePut<std::int32_t> sorszam(store, target.Sorszam, MemTable4);
    const TInLinePut<std::int16_t> tipusKod(store, target.TipusKod, MemTable4);
    const TInLinePut<std::int16_t> kategoriaKod(store, target.KategoriaKod, MemTable4);
    const TInLinePut<std::int32_t> cdid(store, target.CDID, MemTable4);
    const TInLinePut<double> datum(store, target.Datum, MemTable4);
    const TInLinePut<std::int64_t> meret(store, target.Meret, MemTable4);
    // Each converted record is made as a load makes it, with the values and statuses that an
    // append and post of it would give (the table's own edit path costs several times the
    // conversion's whole budget on large catalogues), in a record of the store's that is never
    // stored: the save writes it as it writes a stored record. The records are used again for
    // later ones, so every field the conversion leaves null is made null.
    const auto write = [&](dmq::TdmqRecord& record, const TCatalogueSourceRow& row,
                           std::int32_t folderCode) {
        fileId.Put(record, row.FileID);
        const std::string_view name = row.Nev;
        switch (row.TipusKod) {
        case app::rkFile:
            // Older catalogues store a file's path below the root in its name.
            targetName.Write(store, record, target.Nev, name.substr(FileNameStart(name)),
                             MemTable4);
            sdirId.Put(record, folderCode);
            break;
        case app::rkFolder:
        case app::rkDisc:
            targetName.Write(store, record, target.Nev, name, MemTable4);
            sdirId.Put(record, folderCode);
            break;
        default:
            store.SetRecordFieldData(record, target.Nev, nullptr, MemTable4);
            store.SetRecordFieldData(record, target.SDirID, nullptr, MemTable4);
            break;
        }
        sorszam.Put(record, row.Sorszam);
        tipusKod.Put(record, static_cast<std::int16_t>(row.TipusKod));
        kategoriaKod.Put(record, static_cast<std::int16_t>(row.KategoriaKod));
        cdid.Put(record, row.CDID);
        datum.Put(record, row.Datum);
        meret.Put(record, row.Meret);
        // An empty comment stays null, as an empty text written through the field leaves it.
        if (!row.Megjegyzes.empty()) {
            store.SetOutOfLineValue(
                record, target.Megjegyzes,
                dmq::ValueBufferFrom(row.Megjegyzes.data(),
                                     static_cast<std::uint32_t>(row.Megjegyzes.size())));
        } else if (store.GetRecordFieldData(record, target.Megjegyzes, nullptr, MemTable4)) {
            store.SetOutOfLineValue(record, target.Megjegyzes, nullptr);
        }
    };
    // The records go to the save a batch at a time, made from a pass over the source that
    // stops when the batch is full; once written, their records take the next batch's values.
    constexpr std::size_t kBatch = 1024;
    std::vector<dmq::TdmqRecord*> records;
    records.reserve(kBatch);
    const auto freeRecords = [&] {
        for (dmq::TdmqRecord* record : records) {
            store.FreeRecord(record, false);
        }
        records.clear();
    };
    source.First();
    TSourceRows rows(source);
    std::size_t made = 0;
    std::size_t filled = 0;
    std::size_t handed = 0;
    dmq::TdmqSaveFeed feed;
    feed.Count = static_cast<int>(m_folderCodes.size());
    feed.Next = [&]() -> dmq::TdmqRecord* {
        if (handed == filled) {
            handed = 0;
            filled = 0;
            rows.Take(scan, TRowValues::All, [&](const TCatalogueSourceRow& row) {
                if (filled == kBatch) {
                    return false;
                }
                if (filled == records.size()) {
                    // Within the room reserved: the list owns the record before it is written.
                    records.push_back(store.AllocateRecord());
                    store.SetRecordFieldData(*records.back(), target.NevLathato, noText.Data(),
                                             MemTable4);
                }
                // The same records in the same order as the copy loop's.
                write(*records[filled], row, m_folderCodes.at(made));
                ++filled;
                ++made;
                return true;
            });
        }
        return handed < filled ? records[handed++] : nullptr;
    };
    BinaryStreamFormat4.SetSaveFeed(&feed);
    // However the save ends, the format forgets the feed and the records go.
    struct FeedScope
    {
        dmq::TdmqBinaryStreamFormat& Format;
        const decltype(freeRecords)& FreeRecords;
        ~FeedScope()
        {
            Format.SetSaveFeed(nullptr);
            FreeRecords();
        }
    } const scope{BinaryStreamFormat4, freeRecords};
    SaveTemporary(MemTable4, path);
}

void TDataModule1::CopyTypeRecords(db::TDataSet& source)
{
    const app::TCategoryFields from(source);
    const app::TCategoryFields target(MemTable4);
    int done = 0;
    while (!source.Eof()) {
        MemTable4.Append();
        target.TypeID.SetAsInteger(from.TypeID.AsInteger());
        target.TipusNev.SetAsString(from.TipusNev.AsString());
        std::string extensions = from.Ext.AsString();
        // Older versions knew these two video kinds only by the MPEG group.
        if (extensions.find("MPG;") != std::string::npos) {
            extensions += ";ASF;ANI";
        }
        target.Ext.SetAsString(extensions);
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
