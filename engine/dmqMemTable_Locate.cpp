/*
 * Answers key searches for Locate and Lookup. FindKeyPosition turns field names and values into a
 * field list and a scratch key record, tries LocateByCache where a scan is likely, and otherwise,
 * or when the cache declines, calls FindByFieldList. Its result is a position in the current
 * index, or -1. Locate moves the cursor there; Lookup leaves the cursor position alone and reads
 * the record through a temporary record override.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

#if !DMQ_OLDER_GENERATION
constexpr int kScanLimit = 20;
#endif

// Owns one record of the store and frees it on scope exit, also when filling the key or searching
// throws. Copying is deleted because two owners would free the same record twice.
class ScratchRecord
{
public:
    explicit ScratchRecord(TdmqCommon& store) : m_store(store), m_record(store.AllocateRecord()) {}
    ScratchRecord(const ScratchRecord&) = delete;
    ScratchRecord& operator=(const ScratchRecord&) = delete;
    ~ScratchRecord() { m_store.FreeRecord(m_record, false); }
    TdmqRecord* get() const { return m_record; }

private:
    TdmqCommon& m_store;
    TdmqRecord* m_record;
};

} // namespace

int TdmqCustomMemTable::FindKeyPosition(const std::string& keyFields, const db::Variant& keyValues,
                                        db::TLocateOptions options)
{
    if (keyValues.IsArray() && keyValues.DimCount() > 1) {
        throw EMemTableError(SInvalidDimensionCount);
    }
    CheckBrowseMode();
    CursorPosChanged();
    TdmqFieldList keyList;
    BuildFieldList(*this, keyList, keyFields);
    if ((options & db::loCaseInsensitive) != 0) {
        SetFieldListOption(keyList, mtifoCaseInsensitive, keyFields);
    }
    if ((options & db::loPartialKey) != 0) {
        SetFieldListOption(keyList, mtifoPartial, keyFields);
    }
    ScratchRecord key(*m_store);
    FillKeyRecord(key.get(), keyFields, keyValues);
    TdmqCommon::Guard guard(*m_store);
    int position = -1;
    bool found = false;
#if DMQ_OLDER_GENERATION
    // The older generation searches the current index alone, with the key's options as given;
    // on the row order the accelerator answers as its scan would.
    if (LocateByCache(keyList, key.get(), position)) {
        return position;
    }
    m_indexes->FindByFieldList(keyList, key.get(), false, true, position, found);
#else
    // With 20 entries or fewer, or an unsorted current index, the cache is tried first. With 21
    // sorted entries it is skipped, unless indexes may not be added and no sorted index starts
    // with the key fields.
    bool scans = !(m_currentIndex->Sorted() && m_currentIndex->Count() > kScanLimit);
    if (!scans && !m_autoAddIndexes) {
        scans = true;
        for (int i = m_indexes->IndexCount() - 1; i >= 0 && scans; --i) {
            const TdmqIndex& index = (*m_indexes)[i];
            scans = !(index.Sorted() && FieldListStartsWith(index.FieldList(), keyList));
        }
    }
    if (scans) {
        TdmqFieldList list;
        // The current index's options are merged into a copy, since FindByFieldList below still
        // takes keyList without them.
        keyList.AssignTo(list);
        m_currentIndex->FieldList().MergeOptionsInto(list);
        // A true result is final even when position is -1: the key is not there and no scan
        // follows.
        if (LocateByCache(list, key.get(), position)) {
            return position;
        }
    }
    m_indexes->FindByFieldList(keyList, key.get(), false, true, m_autoAddIndexes, position, found);
#endif
    return found ? position : -1;
}

bool TdmqCustomMemTable::Locate(const std::string& keyFields, const db::Variant& keyValues,
                                db::TLocateOptions options)
{
    // Called before the search, so it runs even when nothing is found; DoAfterScroll follows only
    // a hit.
    DoBeforeScroll();
    const int position = FindKeyPosition(keyFields, keyValues, options);
    SetFound(position >= 0);
    if (position < 0) {
        return false;
    }
    m_cursorPosition = position;
    Resync(true);
    ClearBofEof();
    DoAfterScroll();
    return true;
}

db::Variant TdmqCustomMemTable::Lookup(const std::string& keyFields, const db::Variant& keyValues,
                                       const std::string& resultFields)
{
    const int position = FindKeyPosition(keyFields, keyValues, 0);
    SetFound(position >= 0);
    if (position < 0) {
        return db::Variant::Null();
    }
    const std::vector<db::TField*> fields = GetFieldList(resultFields);
    TdmqRecord* record = m_currentIndex->Entry(position);
    // Field access reads the found record, also while its calculated fields are computed.
    struct Restore
    {
        TdmqCustomMemTable& table;
        TdmqRecord* previous;
        // Puts the previous override back on every way out, including an exception from a
        // calculated field.
        ~Restore() { table.SetRecordOverride(previous); }
    } restore{*this, RecordOverride()};
    SetRecordOverride(record);
    GetCalcFields(reinterpret_cast<db::TRecordBuffer>(record));
    // One result field gives a plain value, several give an array in field order.
    if (fields.size() == 1) {
        return fields[0]->AsVariant();
    }
    if (fields.empty()) {
        return db::Variant::Null();
    }
    std::vector<db::Variant> values;
    for (const db::TField* field : fields) {
        values.push_back(field->AsVariant());
    }
    return db::Variant::Array(std::move(values));
}

} // namespace DMQ_NAMESPACE
