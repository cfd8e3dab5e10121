#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Streams.h"
#include "tests/support/StreamBytes.h"

// Tables, records and hand-assembled stream bytes for the save and load tests.
namespace savetest {

// The catalogue schema.
inline void defineCatalogue(db::TFieldDefs& defs)
{
    defs.Add("FileID", db::ftAutoInc);
    defs.Add("Nev", db::ftString, 255);
    defs.Add("NevLathato", db::ftString, 255);
    defs.Add("Sorszam", db::ftInteger);
    defs.Add("TipusKod", db::ftSmallint);
    defs.Add("KategoriaKod", db::ftSmallint);
    defs.Add("Datum", db::ftDateTime);
    defs.Add("Meret", db::ftLargeint);
    defs.Add("CDID", db::ftInteger);
    defs.Add("SDirID", db::ftInteger);
    defs.Add("Kiskep", db::ftGraphic);
    defs.Add("Megjegyzes", db::ftMemo);
}

// The catalogue's field definitions and data-type header, as version 251 lays them out.
inline Bytes catalogueDefs()
{
    return cat({
        catalogueFieldDefs(),
        kBegin,
        kEnd,
        // 12 fields: AutoInc, String, String, Integer, SmallInt, SmallInt, DateTime, LargeInt,
        // Integer, Integer, Graphic, Memo.
        {0x01, 0x02, 0x0C, 0x02, 0x0E, 0x02, 0x01, 0x02, 0x01, 0x02, 0x03, 0x02, 0x02, 0x02,
         0x02, 0x02, 0x0B, 0x02, 0x19, 0x02, 0x03, 0x02, 0x03, 0x02, 0x11, 0x02, 0x10, 0x00},
    });
}

// A table whose records are added through its store, as a load or a post leaves them.
class Table : public dmq::TdmqMemTable
{
public:
    explicit Table(std::string name = "MemTable") { SetName(std::move(name)); }

    // Values in field order; Empty leaves a field null.
    dmq::TdmqRecord* Add(const std::vector<db::Variant>& values)
    {
        dmq::TdmqRecord* record = Make(values);
        Store().AppendRecord(record);
        Store().BroadcastChange(this, dmq::kChangeInsert, -1, record, nullptr);
        return record;
    }
    // A record of the store with those values, not stored; the caller frees it.
    dmq::TdmqRecord* Make(const std::vector<db::Variant>& values)
    {
        dmq::TdmqRecord* record = Store().AllocateRecord();
        for (std::size_t i = 0; i < values.size(); ++i) {
            db::TField& field = Fields()[static_cast<int>(i)];
            if (values[i].IsEmpty()) {
                continue;
            }
            if (db::IsBlobType(field.DataType())) {
                const std::string bytes = values[i].AsString();
                Store().SetOutOfLineValue(
                    *record, field,
                    dmq::ValueBufferFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
            } else {
                StoreVariantInField(record, field, values[i]);
            }
            if (field.DataType() == db::ftAutoInc &&
                values[i].AsInteger() > Store().AutoIncRunningMax()) {
                Store().SetAutoIncRunningMax(values[i].AsInteger());
            }
        }
        return record;
    }

    void Remove(dmq::TdmqRecord* record)
    {
        Store().BroadcastChange(this, dmq::kChangeDelete, -1, nullptr, record);
        Store().DeleteAndFreeRecord(record);
    }

    // The value of field in the row-order position, Null when null.
    db::Variant ValueAt(int position, const std::string& field)
    {
        SetRecordOverride(Indexes().RowOrder().Entry(position));
        const db::Variant value = FieldByName(field).AsVariant();
        SetRecordOverride(nullptr);
        return value;
    }
    std::string TextAt(int position, const std::string& field)
    {
        const db::Variant value = ValueAt(position, field);
        return value.IsNull() ? "<null>" : value.AsString();
    }
    // Blob bytes of a record, "<null>" when null.
    std::string BlobAt(int position, const std::string& field)
    {
        dmq::TdmqRecord* record = Indexes().RowOrder().Entry(position);
        const db::TField& f = FieldByName(field);
        if (!Store().GetRecordFieldData(*record, f, nullptr, *this)) {
            return "<null>";
        }
        const dmq::TdmqValueBuffer* buffer = Store().OutOfLineValue(*record, f);
        return buffer == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(dmq::ValueBufferBytes(buffer)),
                                 dmq::ValueBufferLength(buffer));
    }
    int Rows() { return Indexes().RowOrder().Count(); }
};

inline Bytes saveBytes(dmq::TdmqCustomMemTable& table, dmq::TdmqCustomStreamFormat& format)
{
    platform::TMemoryStream stream;
    table.SaveToStreamUsingFormat(stream, &format);
    return stream.Bytes();
}

inline void loadBytes(dmq::TdmqCustomMemTable& table, dmq::TdmqCustomStreamFormat& format,
                      const Bytes& bytes)
{
    platform::TMemoryStream stream(bytes);
    table.LoadFromStreamUsingFormat(stream, &format);
}

inline std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

} // namespace savetest
