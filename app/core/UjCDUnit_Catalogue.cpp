#include "app/core/UjCDUnit_Catalogue.h"

#include <vector>

#include "app/core/FilterScope.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/DB.h"
#include "platform/TextCompare.h"

namespace app {

namespace {

// Walks from the first record and returns whether a disc record satisfies matches.
template <typename Matches>
bool findDisc(db::TDataSet& catalogue, const Matches& matches)
{
    const TCatalogueFields fields(catalogue);
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        if (fields.TipusKod.AsInteger() == rkDisc && matches(fields)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::int32_t LastDiscNumber(db::TDataSet& catalogue)
{
    const TCatalogueFields fields(catalogue);
    for (catalogue.Last(); !catalogue.Bof(); catalogue.Prior()) {
        if (fields.TipusKod.AsInteger() == rkDisc) {
            return fields.Sorszam.AsInteger();
        }
    }
    return 0;
}

bool DiscNumberExists(db::TDataSet& catalogue, std::int32_t number)
{
    return findDisc(catalogue, [number](const TCatalogueFields& fields) {
        return !fields.Sorszam.IsNull() && fields.Sorszam.AsInteger() == number;
    });
}

bool DiscLabelExists(db::TDataSet& catalogue, std::string_view label)
{
    const std::string wanted = platform::upperCaseAZ(label);
    return findDisc(catalogue, [&wanted](const TCatalogueFields& fields) {
        return platform::upperCaseAZ(fields.Nev.AsString()) == wanted;
    });
}

bool DiscSerialExists(db::TDataSet& catalogue, std::int32_t serial)
{
    return findDisc(catalogue, [serial](const TCatalogueFields& fields) {
        return !fields.CDID.IsNull() && fields.CDID.AsInteger() == serial;
    });
}

TCatalogueDiscSink::TCatalogueDiscSink(db::TDataSet& catalogue)
    : m_table(catalogue), m_fileId(catalogue.FieldByName("FileID")),
      m_nev(catalogue.FieldByName("Nev")), m_sorszam(catalogue.FieldByName("Sorszam")),
      m_tipusKod(catalogue.FieldByName("TipusKod")),
      m_kategoriaKod(catalogue.FieldByName("KategoriaKod")),
      m_datum(catalogue.FieldByName("Datum")), m_meret(catalogue.FieldByName("Meret")),
      m_cdid(catalogue.FieldByName("CDID")), m_sdirId(catalogue.FieldByName("SDirID")),
      m_megjegyzes(catalogue.FieldByName("Megjegyzes"))
{}

template <typename Fill>
std::int32_t TCatalogueDiscSink::appendRecord(const Fill& fill)
{
    m_table.Append();
    try {
        fill();
        // The engine gives the key on Append; it is read before the record is posted.
        const std::int32_t fileId = m_fileId.AsInteger();
        m_table.Post();
        return fileId;
    } catch (...) {
        if (m_table.State() == db::dsInsert) {
            m_table.Cancel();
        }
        throw;
    }
}

std::int32_t TCatalogueDiscSink::AddDiscRecord(const TNewDiscRecord& disc)
{
    m_discId = appendRecord([&] {
        m_nev.SetAsString(disc.Label);
        m_sorszam.SetAsInteger(disc.Number);
        m_tipusKod.SetAsInteger(rkDisc);
        m_kategoriaKod.SetAsInteger(kNoCategory);
        m_datum.SetAsDateTime(0);
        m_meret.SetAsLargeInt(disc.DiskSize);
        m_cdid.SetAsInteger(disc.SerialNumber);
        m_sdirId.SetAsInteger(-1);
        m_megjegyzes.SetAsString(disc.Information);
    });
    return m_discId;
}

std::int32_t TCatalogueDiscSink::append(const TDiscRecord& record)
{
    return appendRecord([&] {
        m_name.assign(record.Nev);
        m_nev.SetAsString(m_name);
        m_tipusKod.SetAsInteger(record.TipusKod);
        m_kategoriaKod.SetAsInteger(record.KategoriaKod);
        m_datum.SetAsDateTime(record.Datum);
        m_meret.SetAsLargeInt(record.Meret);
        m_cdid.SetAsInteger(m_discId);
        m_sdirId.SetAsInteger(record.SDirID);
    });
}

namespace {

// From the cursor to the end of the table, deletes every record of a kind below 2 whose CDID is
// id and the disc record whose FileID is id.
void DeleteDiscRecordsFromCursor(db::TDataSet& catalogue, std::int32_t id)
{
    db::TField& fileId = catalogue.FieldByName("FileID");
    db::TField& tipusKod = catalogue.FieldByName("TipusKod");
    db::TField& cdid = catalogue.FieldByName("CDID");
    while (!catalogue.Eof()) {
        const int kind = tipusKod.AsInteger();
        const bool match = kind < rkDisc ? !cdid.IsNull() && cdid.AsInteger() == id
                                         : kind == rkDisc && fileId.AsInteger() == id;
        if (match) {
            // The cursor then stands on the record after the deleted one.
            catalogue.Delete();
        } else {
            catalogue.Next();
        }
    }
}

} // namespace

void DeleteDiscRecords(db::TDataSet& catalogue, std::int32_t id)
{
    // The folder and file records are found in one walk under a filter that the engine checks
    // without fetching the other records, then deleted unfiltered: a deletion under the filter
    // would search both ways for visible neighbours each time.
    db::TField& tipusKod = catalogue.FieldByName("TipusKod");
    std::vector<db::TBookmark> found;
    {
        const FilterScope contents(catalogue, "CDID=" + std::to_string(id));
        for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
            // A disc record whose CDID (its serial number) is id belongs to another disc.
            if (tipusKod.AsInteger() < rkDisc) {
                found.push_back(catalogue.GetBookmark());
            }
        }
    }
    for (const db::TBookmark& record : found) {
        catalogue.GotoBookmark(record);
        catalogue.Delete();
    }
    // FileID is the table's unique key: the disc record is the one its look-up finds.
    if (catalogue.Locate("FileID", db::Variant(id), 0) && tipusKod.AsInteger() == rkDisc) {
        catalogue.Delete();
    }
}

void DeleteNewDisc(db::TDataSet& catalogue, std::int32_t newDiscId)
{
    if (newDiscId == -1) {
        return;
    }
    db::TField& fileId = catalogue.FieldByName("FileID");
    db::TField& tipusKod = catalogue.FieldByName("TipusKod");
    catalogue.First();
    while (!catalogue.Eof() &&
           !(tipusKod.AsInteger() == rkDisc && fileId.AsInteger() == newDiscId)) {
        catalogue.Next();
    }
    if (catalogue.Eof()) {
        catalogue.First();
    }
    DeleteDiscRecordsFromCursor(catalogue, newDiscId);
}

} // namespace app
