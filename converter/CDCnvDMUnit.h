#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter/CDCnvDMUnit_Rows.h"
#include "converter/VRTImport.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"

namespace app {
class TDirKodGen;
}

namespace platform {
class ReplacementFile;
}

namespace vrtimport {

// The conversion data module: rewrites a catalogue or category file of an older version in
// place into the current schema, keeping a backup copy beside it. One instance serves one export
// call.
//
// Beside the file, a conversion writes:
//   - the backup copy: the source with the extension ".CD$" (catalogue) or ".TY$" (category
//     file). A backup there that holds other bytes than the source is never replaced: the copy
//     then goes to the first of "<backup>.BAK1", "<backup>.BAK2", ... that is free or holds the
//     source's bytes, and BackupFileName names it. A backup name that is the source itself
//     (the source's own name, a hard or symbolic link to it) fails the backup;
//   - the converted table, into a temporary file of a unique name beside the source (never a
//     fixed name, so that two conversions cannot meet), which is flushed and renamed over the
//     source in one step; it is removed when the conversion fails.
// The source is therefore either whole as it was or wholly converted, and the backup is kept.
class TDataModule1
{
public:
    TDataModule1();
    virtual ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Receives the converted table and writes it.
    dmq::TdmqMemTable MemTable4;
    dmq::TdmqBinaryStreamFormat BinaryStreamFormat4;
    // Reads version-18 catalogues: its format decompresses the container.
    dmq::TdmqMemTable MemTable4Old;
    dmq::TdmqBinaryStreamFormat BinaryStreamFormat4Old;

    // The caller's progress bar or none; driven through its four operations only.
    TVRTProgressSink* HostProgressBar = nullptr;
    std::string SourceFileName;
    std::string BackupFileName;
    std::string TempFileName;
    int RecordTotal = 0;
    int RecordDone = 0;
    // Failures are reported on standard error (the library shows no window).
    bool ShowMessages = false;
    // The folder codes of a catalogue conversion; owned by the export. Requires: set before
    // ConvertCatalogue12 and ConvertCatalogue18.
    app::TDirKodGen* DirKodGen = nullptr;

    // 12 when the older engine reads the file; otherwise 20 when the current engine reads it
    // without decompression and it has the field SDirID, else 18. Each engine reads the
    // definitions and at most the first record: a current catalogue is told apart without
    // loading it, and only a file damaged past its first record is answered differently from a
    // full load (20, whereupon its opening reports it).
    std::int32_t DetectCatalogueVersion(const std::string& name);
    // Convert SourceFileName in place: kConvertDone, kConvertBackupFailed, kConvertReadFailed
    // (the source cannot be read or converted) or kConvertWriteFailed (the temporary file cannot
    // be made or written, as beside a read-only source, or not renamed over the source).
    std::int32_t ConvertCatalogue12();
    std::int32_t ConvertCatalogue18();
    std::int32_t ConvertTypeTable();

    // Defines the catalogue (category) fields on MemTable4, opens it and saves it empty to path;
    // the category table is then loaded again from path.
    void PrepareNewCatalogue(const std::string& path);
    void PrepareNewTypeTable(const std::string& path);

    // MemTable4.OnProgress: the bar's maximum 100 at 0 percent, its position at every other
    // percentage but 100.
    void MemTable4Progress(db::TDataSet& dataSet, int percentage, dmq::TdmqProgressCode code);
    // BinaryStreamFormat4Old's decompression and compression handlers.
    void dmqBinaryStreamFormat1DeCompress(db::TDataSet& dataSet, platform::TStream& compressed,
                                          platform::TStream& deCompressed);
    void dmqBinaryStreamFormat1Compress(db::TDataSet& dataSet, platform::TStream& unCompressed,
                                        platform::TStream& compressed);

protected:
    // Saves table over the temporary file at path. Raises the engine's and the file's failures.
    virtual void SaveTemporary(dmq::TdmqMemTable& table, const std::string& path);
    // Commits the finished replacement: flushes the temporary file and renames it over the
    // source in one step. False, with the source unchanged, on failure; the replacement then
    // removes the temporary file.
    virtual bool ReplaceSource(platform::ReplacementFile& replacement);

private:
    // A step over the records of source, which scan passes over where they are stored.
    using Transfer = std::function<void(db::TDataSet& source, const TCatalogueRowScan& scan)>;
    // Saves the converted table over the temporary file at path.
    using Save = std::function<void(db::TDataSet& source, const TCatalogueRowScan& scan,
                                    const std::string& path)>;

    // The steps both conversions share; olderSource reads the source with the older engine,
    // otherwise with MemTable4Old. transfer is the copy loop, save writes its result.
    std::int32_t Convert(const char* backupExtension, bool olderSource,
                         const std::function<void(const std::string&)>& prepare,
                         const Transfer& transfer, const Save& save);
    bool MakeBackup(const char* extension);
    // The catalogue's copy loop gives each source record its folder code; the save then writes
    // each converted record as it makes it, so that the converted table is never held whole.
    void CodeCatalogueFolders(db::TDataSet& source, const TCatalogueRowScan& scan);
    void SaveCatalogueRecords(db::TDataSet& source, const TCatalogueRowScan& scan,
                              const std::string& path);
    void CopyTypeRecords(db::TDataSet& source);
    void StartBar(int total);
    void MoveBar(int position);
    void ShowMessage(const std::string& text) const;

    // The folder code (SDirID) of each source record of a catalogue, in table order: what the
    // copy loop worked out for the save.
    std::vector<std::int32_t> m_folderCodes;
};

} // namespace vrtimport
