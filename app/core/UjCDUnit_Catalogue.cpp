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
    : m_table(catalogue), m_fields(catalogue)
{}

template <typename Fill>
std::int32_t TCatalogueDiscSink::appendRecord(const Fill& fill)
{
    m_table.Append();
    try {
        fill();
        // The engine gives the key on Append; it is read before the record is posted.
        const std::int32_t fileId = m_fields.FileID.AsInteger();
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
        m_fields.Nev.SetAsString(disc.Label);
        m_fields.Sorszam.SetAsInteger(disc.Number);
        m_fields.TipusKod.SetAsInteger(rkDisc);
        m_fields.KategoriaKod.SetAsInteger(kNoCategory);
        m_fields.Datum.SetAsDateTime(0);
        m_fields.Meret.SetAsLargeInt(disc.DiskSize);
        m_fields.CDID.SetAsInteger(disc.SerialNumber);
        m_fields.SDirID.SetAsInteger(-1);
        m_fields.Megjegyzes.SetAsString(disc.Information);
    });
    return m_discId;
}

std::int32_t TCatalogueDiscSink::append(const TDiscRecord& record)
{
    return appendRecord([&] {
        m_name.assign(record.Nev);
        m_fields.Nev.SetAsString(m_name);
        m_fields.TipusKod.SetAsInteger(record.TipusKod);
        m_fields.KategoriaKod.SetAsInteger(record.KategoriaKod);
        m_fields.Datum.SetAsDateTime(record.Datum);
        m_fields.Meret.SetAsLargeInt(record.Meret);
        m_fields.CDID.SetAsInteger(m_discId);
        m_fields.SDirID.SetAsInteger(record.SDirID);
    });
}

namespace {

// From the cursor to the end of the table, deletes every record of a kind below 2 whose CDID is
// id and the disc record whose FileID is id.
void DeleteDiscRecordsFromCursor(db::TDataSet& catalogue, std::int32_t id)
{
    const TCatalogueFields f(catalogue);
    while (!catalogue.Eof()) {
        const int kind = f.TipusKod.AsInteger();
        const bool match = kind < rkDisc ? !f.CDID.IsNull() && f.CDID.AsInteger() == id
                                         : kind == rkDisc && f.FileID.AsInteger() == id;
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
    const TCatalogueFields f(catalogue);
    std::vector<db::TBookmark> found;
    {
        const FilterScope contents(catalogue,
                                   std::string(TCatalogueFields::kCDID) + "=" + std::to_string(id));
        for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
            // A disc record whose CDID (its serial number) is id belongs to another disc.
            if (f.TipusKod.AsInteger() < rkDisc) {
                found.push_back(catalogue.GetBookmark());
            }
        }
    }
    for (const db::TBookmark& record : found) {
        catalogue.GotoBookmark(record);
        catalogue.Delete();
    }
    // FileID is the table's unique key: the disc record is the one its look-up finds.
    if (catalogue.Locate(TCatalogueFields::kFileID, db::Variant(id), 0) &&
        f.TipusKod.AsInteger() == rkDisc) {
        catalogue.Delete();
    }
}

void DeleteNewDisc(db::TDataSet& catalogue, std::int32_t newDiscId)
{
    if (newDiscId == -1) {
        return;
    }
    const TCatalogueFields f(catalogue);
    catalogue.First();
    while (!catalogue.Eof() &&
           !(f.TipusKod.AsInteger() == rkDisc && f.FileID.AsInteger() == newDiscId)) {
        catalogue.Next();
    }
    if (catalogue.Eof()) {
        catalogue.First();
    }
    DeleteDiscRecordsFromCursor(catalogue, newDiscId);
}

} // namespace app
