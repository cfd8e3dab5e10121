#pragma once

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace enginetest {

// Up to most letters of a small alphabet, so that random texts repeat and share prefixes.
inline std::string RandomText(std::mt19937& random, int most)
{
    std::string result;
    for (int n = std::uniform_int_distribution<int>(0, most)(random); n > 0; --n) {
        result += "abcXY"[random() % 5];
    }
    return result;
}

// A table of the shape the tests share: Nev String(20), Kod Integer, Azon AutoInc, Megj Memo.
// Records are posted by driving the store and its broadcasts, as the posting code does.
class MemTable : public dmq::TdmqMemTable
{
public:
    explicit MemTable(std::string name = "MemTable") { SetName(std::move(name)); }

    void Define()
    {
        FieldDefs().Add("Nev", db::ftString, 20);
        FieldDefs().Add("Kod", db::ftInteger);
        FieldDefs().Add("Azon", db::ftAutoInc);
        FieldDefs().Add("Megj", db::ftMemo);
    }

    // A new store record with these values, broadcast as an insert (hint: the cursor's
    // position + 1 of the posting table, -1 for none).
    dmq::TdmqRecord* Add(const std::string& nev, std::int32_t kod, int hint = -1)
    {
        dmq::TdmqRecord* record = Store().AllocateRecord();
        StoreVariantInField(record, FieldByName("Nev"), db::Variant(nev));
        StoreVariantInField(record, FieldByName("Kod"), db::Variant(kod));
        Store().AppendRecord(record);
        Store().BroadcastChange(this, dmq::kChangeInsert, hint, record, nullptr);
        return record;
    }

    // Changes Kod of a store record, broadcast as an edit.
    void SetKod(dmq::TdmqRecord* record, std::int32_t kod)
    {
        dmq::TdmqRecord* values = Store().CopyRecord(record, true);
        StoreVariantInField(values, FieldByName("Kod"), db::Variant(kod));
        Store().BroadcastChange(this, dmq::kChangeEdit, -1, values, record);
        StoreVariantInField(record, FieldByName("Kod"), db::Variant(kod));
        Store().FreeRecord(values, false);
    }

    void Remove(dmq::TdmqRecord* record)
    {
        Store().BroadcastChange(this, dmq::kChangeDelete, -1, nullptr, record);
        Store().DeleteAndFreeRecord(record);
    }

    std::string NevOf(dmq::TdmqRecord* record)
    {
        SetRecordOverride(record);
        std::string nev = FieldByName("Nev").AsString();
        SetRecordOverride(nullptr);
        return nev;
    }

    // The Nev values of an index in its order, joined with " ".
    std::string Order(const dmq::TdmqIndex& index)
    {
        std::string text;
        for (int i = 0; i < index.Count(); ++i) {
            text += (i > 0 ? " " : "") + NevOf(index.Entry(i));
        }
        return text;
    }

    using TdmqCustomMemTable::FindRecord;
    using TdmqCustomMemTable::GetIsIndexField;
};

} // namespace enginetest
