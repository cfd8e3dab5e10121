#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace enginetest {

// A catalogue-shaped table filled by driving the store and its broadcasts, as posting does.
class Catalogue : public dmq::TdmqMemTable
{
public:
    explicit Catalogue(std::string name = "MemTable") { SetName(std::move(name)); }

    void Define()
    {
        FieldDefs().Add("FileID", db::ftInteger);
        FieldDefs().Add("Nev", db::ftString, 30);
        FieldDefs().Add("TipusKod", db::ftSmallint);
        FieldDefs().Add("CDID", db::ftInteger);
        FieldDefs().Add("Meret", db::ftFloat);
        FieldDefs().Add("Megj", db::ftMemo);
    }

    struct Values
    {
        Values() = default;
        Values(std::int32_t fileId, std::optional<std::string> nev = {},
               std::optional<std::int32_t> tipusKod = {}, std::int32_t cdid = 0,
               std::optional<double> meret = {})
            : fileId(fileId), nev(std::move(nev)), tipusKod(tipusKod), cdid(cdid), meret(meret)
        {}

        std::int32_t fileId = 0;
        std::optional<std::string> nev;
        std::optional<std::int32_t> tipusKod;
        std::int32_t cdid = 0;
        std::optional<double> meret;
    };

    void Fill(dmq::TdmqRecord* record, const Values& v)
    {
        const auto put = [&](const char* name, const db::Variant& value) {
            StoreVariantInField(record, FieldByName(name), value);
        };
        put("FileID", db::Variant(v.fileId));
        put("Nev", v.nev ? db::Variant(*v.nev) : db::Variant::Null());
        put("TipusKod", v.tipusKod ? db::Variant(*v.tipusKod) : db::Variant::Null());
        put("CDID", db::Variant(v.cdid));
        put("Meret", v.meret ? db::Variant(*v.meret) : db::Variant::Null());
    }

    // hint: the posting table's cursor position + 1 for an insert in the middle, -1 for none.
    dmq::TdmqRecord* Add(const Values& v, int hint = -1)
    {
        dmq::TdmqRecord* record = Store().AllocateRecord();
        Fill(record, v);
        Store().AppendRecord(record);
        Store().BroadcastChange(this, dmq::kChangeInsert, hint, record, nullptr);
        return record;
    }

    // An edit as posting does it: broadcast with the new values, which then reach the store
    // record; applied false leaves the record as it was (a post that failed after the
    // broadcast).
    void Change(dmq::TdmqRecord* record, const Values& v, bool applied = true)
    {
        dmq::TdmqRecord* values = Store().CopyRecord(record, true);
        Fill(values, v);
        Store().BroadcastChange(this, dmq::kChangeEdit, -1, values, record);
        if (applied) {
            Fill(record, v);
        }
        Store().FreeRecord(values, false);
    }

    void Remove(dmq::TdmqRecord* record)
    {
        Store().BroadcastChange(this, dmq::kChangeDelete, -1, nullptr, record);
        Store().DeleteAndFreeRecord(record);
    }

    int FileId() { return FieldByName("FileID").AsInteger(); }
};

inline std::string message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace enginetest
