#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/UjCDUnit_Reader.h"
#include "catalogue/DMUnit_Schema.h"

// What the reading of a disc does with the catalogue table: the disc lookups of its checks, the
// records it appends and the removal of a cancelled disc. Every function requires the table to
// be active with the catalogue's fields (DefineCatalogueFields) and moves its cursor; failures
// of the table propagate.
namespace app {

// Sorszam of the disc record nearest to the end of the table; 0 when there is none (a disc
// record without Sorszam also gives 0).
std::int32_t LastDiscNumber(db::TDataSet& catalogue);
// Whether a disc record has that Sorszam; a null Sorszam matches no number.
bool DiscNumberExists(db::TDataSet& catalogue, std::int32_t number);
// Whether a disc record has that Nev, the two compared after upper-casing a to z only (so "á"
// and "Á" differ).
bool DiscLabelExists(db::TDataSet& catalogue, std::string_view label);
// Whether a disc record has that CDID (volume serial number).
bool DiscSerialExists(db::TDataSet& catalogue, std::int32_t serial);

// The disc record of one reading.
struct TNewDiscRecord
{
    // Nev: the label as typed.
    std::string Label;
    // Sorszam.
    std::int32_t Number = 0;
    // Meret: the size of the volume, all 64 bits.
    std::int64_t DiskSize = 0;
    // CDID: the volume serial number.
    std::int32_t SerialNumber = 0;
    // Megjegyzes: DiscInformationText.
    std::string Information;
};

// Appends the records of one reading to the end of the catalogue's row order: each record is
// appended, filled and posted at once, so the table is never left in insert state. A record
// whose filling or posting fails is cancelled and the failure propagates. NevLathato, Kiskep,
// and the Sorszam and Megjegyzes of folders and files stay null.
class TCatalogueDiscSink : public TDiscRecordSink
{
public:
    // The table is borrowed; it must outlive the sink and keep its fields meanwhile.
    explicit TCatalogueDiscSink(db::TDataSet& catalogue);

    // Appends the disc record (TipusKod 2, KategoriaKod -1, Datum 0, SDirID -1) and returns its
    // FileID, which the folder and file records appended later get as CDID.
    std::int32_t AddDiscRecord(const TNewDiscRecord& disc);
    // A folder or file record of the disc added last. Requires: AddDiscRecord succeeded.
    std::int32_t append(const TDiscRecord& record) override;

private:
    // Appends a record, lets fill set its fields, posts it; returns its FileID.
    template <typename Fill>
    std::int32_t appendRecord(const Fill& fill);

    db::TDataSet& m_table;
    const TCatalogueFields m_fields;
    std::int32_t m_discId = -1;
    // Nev of the record being appended: one buffer for the whole reading.
    std::string m_name;
};

// Deletes a disc's records wherever they lie: walking the whole table from the first record,
// every record of a kind below 2 whose CDID is id and the disc record whose FileID is id. A
// record of another disc whose CDID (its volume serial number) equals id stays. The walk runs
// under a filter on CDID and the disc record is found by its unique FileID; the table's filter
// expression and state are kept.
void DeleteDiscRecords(db::TDataSet& catalogue, std::int32_t id);

// Removes a disc that was being read: from the disc record whose FileID is newDiscId (from the
// first record when there is none) to the end of the table, deletes every record of a kind below 2
// whose CDID is newDiscId and the disc record itself. Does nothing when newDiscId is -1 (no disc
// record was appended), so cancelling before the start leaves the table as it was.
void DeleteNewDisc(db::TDataSet& catalogue, std::int32_t newDiscId);

} // namespace app
