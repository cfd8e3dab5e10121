/*
 * Copies records between datasets: loading this table from one, saving it into one, or updating
 * one by key. buildFieldMap pairs the fields by name and picks a conversion for each pair, and the
 * copy loops then apply that map to record after record. CopyRecords works through Append and
 * Post, but hands over to CopyStoreRecords, which writes straight into the store, when
 * CanStoreCopies finds that no handler or field setting would notice the difference.
 * LoadFromDataSet and WriteIntoDataSet wrap the copying: they save the state of both datasets,
 * keep the first failure, restore everything and only then rethrow.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace DMQ_NAMESPACE {

// How a value travels from source to destination. copyKindOf picks it once per field pair and
// copyValue carries it out for each record.
enum class CopyKind
{
    // The value's bytes as the dataset hands them over: nothing is converted.
    Native,
    // Through a variant, for fields of one class that differ in size or may not go as raw bytes.
    Variant,
    // Through the string form, for fields of different classes and for blobs.
    Text,
    // A String holding UTF-8 bytes into a WideString, and back.
    WideFromUtf8,
    Utf8FromWide,
};

// One field of a copy's destination and the source field it takes its value from.
struct TdmqFieldCopy
{
    db::TField* Dest;
    const db::TField* Source;
    // Index in the destination's field list, handed to OnSaveField and OnLoadField.
    int DestNo;
    CopyKind Kind;
};

namespace {

bool isStringClass(db::TFieldType type)
{
    return type == db::ftString || type == db::ftFixedChar;
}

bool isIntegerClass(db::TFieldType type)
{
    switch (type) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftLargeint:
        return true;
    default:
        return false;
    }
}

bool isFloatClass(db::TFieldType type)
{
    return type == db::ftFloat || type == db::ftCurrency;
}

bool isBcdClass(db::TFieldType type)
{
    return type == db::ftBCD || type == db::ftFMTBcd;
}

bool isNumericClass(db::TFieldType type)
{
    return isIntegerClass(type) || isFloatClass(type) || isBcdClass(type);
}

bool isDateTimeClass(db::TFieldType type)
{
    switch (type) {
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
    case db::ftTimeStamp:
        return true;
    default:
        return false;
    }
}

bool isTextClass(db::TFieldType type)
{
    return isStringClass(type) || type == db::ftWideString || type == db::ftGuid;
}

// One platform field class per type, except that String and FixedChar share one.
bool sameFieldClass(db::TFieldType a, db::TFieldType b)
{
    return a == b || (isStringClass(a) && isStringClass(b));
}

// The first matching rule wins. Two Integer fields of equal DataSize go Native; two String fields
// of different DataSize go as Variant; Integer into Float goes as Text.
CopyKind copyKindOf(const db::TField& source, const db::TField& dest, bool wideAsUTF8)
{
    const db::TFieldType from = source.DataType();
    const db::TFieldType to = dest.DataType();
    // Raw bytes fit only when type and size agree, because both sides use the same scratch buffer.
    // Blobs are kept out whatever their size.
    if (from == to && !db::IsBlobType(from) && source.DataSize() == dest.DataSize()) {
        return CopyKind::Native;
    }
    if (wideAsUTF8 && (from == db::ftWideString || to == db::ftWideString)) {
        if (isStringClass(from) && to == db::ftWideString) {
            return CopyKind::WideFromUtf8;
        }
        if (from == db::ftWideString && isStringClass(to)) {
            return CopyKind::Utf8FromWide;
        }
        // Reached by two WideStrings of different size, or by a WideString paired with a type
        // outside the String class.
        return CopyKind::Variant;
    }
    // Blob bytes travel whole as text (zero bytes included).
    if (db::IsBlobType(from) || from == db::ftLargeint) {
        return CopyKind::Text;
    }
    return sameFieldClass(from, to) ? CopyKind::Variant : CopyKind::Text;
}

// The characters of text as the bytes of Windows-1250, or false when one has no byte.
bool asSingleBytes(const std::string& text, std::string& bytes)
{
    // On false, bytes holds just the part converted so far and must not be used.
    bytes.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int byte = platform::unicodeToWin1250(platform::utf8Next(text, pos));
        if (byte < 0) {
            return false;
        }
        bytes.push_back(static_cast<char>(byte));
    }
    return true;
}

// Moves one value of the current source record into the destination's current record, which must
// be in edit or insert state. scratch must come from the same buildFieldMap call as the copy,
// since Native values are written into it unchecked.
void copyValue(const TdmqFieldCopy& copy, std::vector<std::uint8_t>& scratch)
{
    db::TField& dest = *copy.Dest;
    const db::TField& source = *copy.Source;
    if (copy.Kind == CopyKind::Native) {
        // GetData returns false for a null value and then scratch holds nothing usable, so the
        // destination is cleared.
        if (source.GetData(scratch.data())) {
            dest.SetData(scratch.data());
        } else {
            dest.Clear();
        }
        return;
    }
    // Null is handled before the conversions, which would otherwise turn it into an empty string
    // or a similar value.
    if (source.IsNull()) {
        dest.Clear();
        return;
    }
    switch (copy.Kind) {
    case CopyKind::Variant:
        dest.SetAsVariant(source.AsVariant());
        return;
    case CopyKind::WideFromUtf8: {
        // Inside the program a String holds characters; UTF-8 bytes kept in one show as their
        // Windows-1250 characters, which give the bytes back.
        const std::string text = source.AsString();
        std::string bytes;
        // A String showing "Ă©" gives the bytes C3 A9, which are valid UTF-8 and arrive as "é".
        // Text that has no Windows-1250 form, or whose bytes are not valid UTF-8, is taken as it
        // stands.
        dest.SetAsString(asSingleBytes(text, bytes) && platform::utf8IsValid(bytes) ? bytes : text);
        return;
    }
    case CopyKind::Utf8FromWide:
        // The reverse way: the UTF-8 bytes of "é" are read as Windows-1250 characters, so the
        // String shows "Ă©".
        dest.SetAsString(platform::win1250ToUtf8(source.AsString()));
        return;
    default:
        dest.SetAsString(source.AsString());
        return;
    }
}

// Dest fields that a copy fills: data, calculated and internal-calculated fields of a type the
// store supports, each with the source field of its name.
std::vector<TdmqFieldCopy> buildFieldMap(const db::TDataSet& source, db::TDataSet& dest,
                                         bool withAutoInc, bool wideAsUTF8,
                                         std::size_t& scratchSize)
{
    std::vector<TdmqFieldCopy> map;
    // One buffer serves all fields, so it grows to the largest destination DataSize plus 8 and is
    // never below 16 bytes. Native copies need equal sizes, which makes the destination's size
    // right for the source too.
    scratchSize = 16;
    for (int i = 0; i < dest.FieldCount(); ++i) {
        db::TField& field = dest.Fields()[i];
        if (field.FieldKind() == db::fkLookup || !IsSupportedType(field.DataType()) ||
            (field.DataType() == db::ftAutoInc && !withAutoInc)) {
            continue;
        }
        const db::TField* from = source.FindField(field.FieldName());
        // A field without a namesake in the source is left out, so the copy never writes to it.
        if (from == nullptr) {
            continue;
        }
        map.push_back(TdmqFieldCopy{&field, from, i, copyKindOf(*from, field, wideAsUTF8)});
        scratchSize = std::max(scratchSize, static_cast<std::size_t>(field.DataSize()) + 8);
    }
    return map;
}

bool inEditState(const db::TDataSet& dataSet)
{
    return dataSet.State() == db::dsEdit || dataSet.State() == db::dsInsert;
}

// Gives up a record that could not be posted; the failure being reported is the earlier one.
void cancelQuietly(db::TDataSet& dataSet) noexcept
{
    try {
        dataSet.Cancel();
    } catch (...) {
    }
}

// Runs step and keeps its failure when none was kept before, so that every restoring step
// runs and the first failure is the one reported.
template <typename Step>
void keepFirstFailure(std::exception_ptr& failure, Step&& step)
{
    try {
        step();
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
}

// Every field of dest is filled from the source field of its number, and both stores keep
// those fields alike (no compression: its bytes would belong to the other store's handlers).
// The auto-increment field may be left out: it is filled afterwards.
bool sameLayout(const TdmqCommon& source, const TdmqCommon& dest,
                const std::vector<TdmqFieldCopy>& map, const db::TDataSet& destTable)
{
    // Sizes come first: a whole record can be taken over only if both stores cut it up alike and
    // the table has a field for each layout entry.
    if (source.LayoutFieldCount() != dest.LayoutFieldCount() ||
        source.FixedPartSize() != dest.FixedPartSize() ||
        source.RecordAllocSize() != dest.RecordAllocSize() ||
        source.LayoutFieldCount() != destTable.FieldCount()) {
        return false;
    }
    // The map lists its fields in the order of the destination's fields, so one index moving along
    // with the loop finds each pair.
    std::size_t next = 0;
    for (int i = 0; i < destTable.FieldCount(); ++i) {
        const db::TField& field = destTable.Fields()[i];
        const bool mapped = next < map.size() && map[next].Dest == &field;
        // A field left out of the map would get the source's value in a whole-record copy, so it
        // rules that copy out; the auto-increment field is the exception.
        if (!mapped && field.DataType() != db::ftAutoInc) {
            return false;
        }
        const int entry = field.FieldNo() - 1;
        if (entry < 0 || source.FieldOffset(entry) != dest.FieldOffset(entry) ||
            source.FieldStorageFlags(entry) != dest.FieldStorageFlags(entry) ||
            (dest.FieldStorageFlags(entry) & sfCompressed) != 0) {
            return false;
        }
        if (mapped) {
            const db::TField& from = *map[next++].Source;
            // The same offset is not enough: the pair must also be one field number, type and
            // size, or a value would land in the wrong field or be read differently.
            if (from.FieldNo() != field.FieldNo() || from.DataType() != field.DataType() ||
                from.Size() != field.Size()) {
                return false;
            }
        }
    }
    return true;
}

// Rounds down: record 100 of 350 gives 28. The total must be above zero, which callers check
// first.
int percentOf(int counter, int total)
{
    return static_cast<int>(std::trunc(static_cast<double>(counter) / total * 100));
}

// LoadedCompletely when a copy stops at its limit, the source already moved past the last record
// copied: whether nothing was left behind. The older generation reports every stop at the limit
// as incomplete.
bool completeAtLimit(const db::TDataSet& source)
{
    return !kOlderGeneration && source.Eof();
}

// The copy flags the older generation lacks.
#if DMQ_OLDER_GENERATION
constexpr bool keepsIndexes(TdmqCopyFlags)
{
    // Loads therefore always run with indexes switched off.
    return false;
}
#else
constexpr bool keepsIndexes(TdmqCopyFlags flags)
{
    return (flags & cfKeepIndexes) != 0;
}
#endif

} // namespace

#if DMQ_OLDER_GENERATION
// Without the two flags, the first record that fails ends the copy, and wide strings get no UTF-8
// treatment.
int TdmqCustomMemTable::CopyDataSetRecords(db::TDataSet* source, db::TDataSet* dest, int limit)
{
    return CopyRecords(source, dest, limit, false, false);
}
#else
int TdmqCustomMemTable::CopyDataSetRecords(db::TDataSet* source, db::TDataSet* dest, int limit,
                                           bool skipFailures, bool wideAsUTF8)
{
    return CopyRecords(source, dest, limit, skipFailures, wideAsUTF8);
}
#endif

// Copies from the source's current record to its end or to the limit, and returns the number of
// records counted. Null datasets, or a source that is its own destination, give 0 without a
// progress report. With skipFailures, a failing field is passed over and a failing post drops the
// record; without it, the first failure ends the copy.
int TdmqCustomMemTable::CopyRecords(db::TDataSet* source, db::TDataSet* dest, int limit,
                                    bool skipFailures, bool wideAsUTF8)
{
    if (source == nullptr || dest == nullptr || source == dest) {
        return 0;
    }
    ReportProgress(0, mtpcCopy);
    std::size_t scratchSize = 0;
    // Whether the destination is empty has to be asked before the first Append. An empty one takes
    // over the source's auto-increment values; a filled one leaves that field out of the map.
    const std::vector<TdmqFieldCopy> map =
        buildFieldMap(*source, *dest, dest->IsEmpty(), wideAsUTF8, scratchSize);
    std::vector<std::uint8_t> scratch(scratchSize, 0);
    const bool saving = source == this;
    const bool loading = dest == this;
    // Records are counted only when someone listens for progress; otherwise -1 also turns off the
    // reports inside the loop.
    const int total = OnProgress ? source->RecordCount() : -1;
    if (total < 1) {
        ReportProgress(50, mtpcCopy);
    }
    // Stays true unless the copy stops at its limit with records left in the source.
    m_loadedCompletely = true;
    auto* sourceTable = dynamic_cast<TdmqCustomMemTable*>(source);
    if (loading && sourceTable != nullptr && CanStoreCopies(*source, map)) {
        const int count = CopyStoreRecords(*sourceTable, map, scratch, limit, skipFailures, total);
        ReportProgress(100, mtpcCopy);
        return count;
    }
    int counter = 0;
    int count = 0;
    while (!source->Eof()) {
        if (total > 0 && ++counter % 100 == 0) {
            ReportProgress(percentOf(counter, total), mtpcCopy);
        }
        bool accept = true;
        if (saving && OnSaveRecord) {
            // Asked before Append, so a refused record leaves no trace in the destination.
            OnSaveRecord(*this, accept);
        }
        if (!accept) {
            source->Next();
            continue;
        }
        bool posted = false;
        dest->Append();
        try {
            for (const TdmqFieldCopy& copy : map) {
                try {
                    if (saving && OnSaveField) {
                        // Runs before the value is read, so what the handler does to the source
                        // field is what gets copied.
                        OnSaveField(*this, copy.DestNo, const_cast<db::TField&>(*copy.Source));
                    }
                    copyValue(copy, scratch);
                    if (loading && OnLoadField) {
                        OnLoadField(*this, copy.DestNo, *copy.Dest);
                    }
                } catch (const platform::Exception&) {
                    // With skipFailures the field keeps what Append gave it and the remaining
                    // fields are still filled. Exceptions of other types end the copy even then.
                    if (!skipFailures) {
                        throw;
                    }
                }
            }
            if (loading && OnLoadRecord) {
                // Called once all fields are filled, so the handler can judge the complete record;
                // a refusal cancels it.
                OnLoadRecord(*this, accept);
            }
            if (!accept) {
                dest->Cancel();
            } else {
                try {
                    dest->Post();
                    posted = true;
                } catch (const platform::Exception&) {
                    if (!skipFailures) {
                        throw;
                    }
                    cancelQuietly(*dest);
                }
            }
        } catch (...) {
            // The destination must not be left in insert state, or the caller's cleanup would meet
            // a half-filled record.
            if (inEditState(*dest)) {
                cancelQuietly(*dest);
            }
            throw;
        }
        // The source moves on before the limit is tested, because completeAtLimit reads its Eof.
        source->Next();
        // The older generation counts a record cancelled by OnLoadRecord too.
        if ((posted || kOlderGeneration) && ++count == limit) {
            m_loadedCompletely = completeAtLimit(*source);
            break;
        }
    }
    ReportProgress(100, mtpcCopy);
    return count;
}

// Tells whether records may be written into the store without Append and Post. The answer is no as
// soon as a handler, a master link, a field rule or a value kept outside the store would make the
// result differ from the record-by-record way.
bool TdmqCustomMemTable::CanStoreCopies(const db::TDataSet& source,
                                        const std::vector<TdmqFieldCopy>& map) const
{
    // A source being edited shows its edited values, which its store does not hold yet.
    const auto* table = dynamic_cast<const TdmqCustomMemTable*>(&source);
    if (table == nullptr || source.State() != db::dsBrowse || State() != db::dsBrowse ||
        m_readOnly || !ControlsDisabled() || m_masterLink.Active() || BeforeInsert || AfterInsert ||
        OnNewRecord || BeforePost || AfterPost || OnPostError || BeforeScroll || AfterScroll ||
        OnLoadRecord || OnLoadField) {
        return false;
    }
    for (int i = 0; i < FieldCount(); ++i) {
        const db::TField& field = Fields()[i];
        // Validation, change events, required checks and default values act on fields while a
        // record is edited, which a store copy skips.
        if (field.FieldKind() != db::fkData || field.OnValidate || field.OnChange ||
            field.Required() || !field.DefaultExpression().empty() ||
            (field.ReadOnly() && !m_ignoreReadOnly)) {
            return false;
        }
    }
    for (const TdmqFieldCopy& copy : map) {
        const db::TField& from = *copy.Source;
        const db::TField& to = *copy.Dest;
        // Calculated and lookup values live in the source's buffers, not in its store.
        if (from.FieldNo() < 1) {
            return false;
        }
        if (copy.Kind == CopyKind::Native) {
            continue;
        }
        // Blob bytes go across as they are kept, which both sides must keep alike.
        if (from.DataType() != to.DataType() || !db::IsBlobType(from.DataType()) ||
            table->Store().FieldStorageFlags(from.FieldNo() - 1) != sfOutOfLine ||
            m_store->FieldStorageFlags(to.FieldNo() - 1) != sfOutOfLine) {
            return false;
        }
    }
    return true;
}

// Walks the source's current index instead of its cursor and stores a copy of each accepted
// record. Afterwards it places the source's cursor where the record-by-record loop would have left
// it, and shows the last copy in this table.
int TdmqCustomMemTable::CopyStoreRecords(TdmqCustomMemTable& source,
                                         const std::vector<TdmqFieldCopy>& map,
                                         std::vector<std::uint8_t>& scratch, int limit,
                                         bool skipFailures, int total)
{
    // Decided once, since neither layout changes during the copy.
    const bool wholeRecord = sameLayout(source.Store(), *m_store, map, *this);
    std::int32_t lastSlot = -1;
    int counter = 0;
    int count = 0;
    int position = -1;
    if (!source.Eof()) {
        // Brings the index position in line with the record the source shows, so that copying
        // starts there. At Eof the position stays -1 and nothing is copied.
        source.UpdateCursorPos();
        position = source.m_cursorPosition;
    }
    const TdmqIndex& index = *source.m_currentIndex;
    // Records this copy adds to a store that source shares are not copied again; a progress
    // handler may have removed some.
    const int end = index.Count();
    for (; position >= 0 && position < std::min(end, index.Count()); ++position) {
        TdmqRecord* record = index.Entry(position);
        // The index may list records that the source hides, and these must not be copied.
        if (source.RecordChecksNeeded() && !source.AcceptRecord(record, false)) {
            continue;
        }
        if (total > 0 && ++counter % 100 == 0) {
            ReportProgress(percentOf(counter, total), mtpcCopy);
        }
        // A record that failed and was skipped does not count towards the limit. The break leaves
        // position on the last record copied, which the code after the loop relies on.
        if (StoreCopyOf(source, *record, map, scratch, skipFailures, wholeRecord, lastSlot) &&
            ++count == limit) {
            break;
        }
    }
    // The source moves on as record by record: past the last record copied.
    if (position >= 0 && position < std::min(end, index.Count())) {
        source.m_cursorPosition = position;
        source.CursorPosChanged();
        source.Resync(false);
        source.Next();
        m_loadedCompletely = completeAtLimit(source);
    } else if (position >= 0) {
        // The loop ran out of entries: stepping past the last record gives the source the Eof a
        // normal loop ends with.
        source.Last();
        source.Next();
    }
    if (count > 0) {
        ShowStoredCopies(lastSlot);
    }
    return count;
}

// Builds a copy of one record, adds it to the store and tells the attached tables. Returns true
// and sets slot only when all of that worked; otherwise the copy is withdrawn and freed, and the
// failure is rethrown unless skipFailures covers it.
bool TdmqCustomMemTable::StoreCopyOf(TdmqCustomMemTable& source, const TdmqRecord& from,
                                     const std::vector<TdmqFieldCopy>& map,
                                     std::vector<std::uint8_t>& scratch, bool skipFailures,
                                     bool wholeRecord, std::int32_t& slot)
{
    // Both stores stay locked from reading the source record to announcing the copy. The two
    // tables may share one store, which is then guarded twice.
    TdmqCommon::Guard guard(*m_store);
    TdmqCommon::Guard sourceGuard(source.Store());
    TdmqRecord* record = nullptr;
    if (wholeRecord) {
        record = m_store->CopyRecordFrom(source.Store(), &from, true);
        // The whole-record copy brings along the source record's place, state and versions, so
        // these are reset as for a record not stored yet.
        record->IndexPosition = -1;
        record->StoreSlot = -1;
        // Above every serial the store hands out, so it cannot match a stored record before a real
        // one is given.
        record->RecordSerial = ~std::uint32_t{0};
        record->RecordFlags = 0;
        record->ChangeStatus = db::usUnmodified;
        record->VersionLevel = -1;
        record->PriorVersion = 0;
        // The bookmark slots belong to tables attached to the source store; zero means no
        // reference.
        std::memset(record->DataArea() + m_store->BookmarkAreaStart(), 0,
                    static_cast<std::size_t>(m_store->BookmarkAreaSize()));
    } else {
        record = m_store->AllocateRecord();
    }
    try {
        bool autoIncCopied = false;
        for (const TdmqFieldCopy& copy : map) {
            // Worked out for whole-record copies too, which is why it stands before the continue.
            autoIncCopied = autoIncCopied || copy.Dest->DataType() == db::ftAutoInc;
            if (wholeRecord) {
                continue;
            }
            if (copy.Kind == CopyKind::Native) {
                // A null value returns false, and the new record's field is left as it was
                // allocated.
                if (source.Store().GetRecordFieldData(from, *copy.Source, scratch.data(), source)) {
                    m_store->SetRecordFieldData(*record, *copy.Dest, scratch.data(), *this);
                }
            } else if (const TdmqValueBuffer* value =
                           source.Store().OutOfLineValue(from, *copy.Source)) {
                // The new record gets a duplicate of the value buffer, so the source record keeps
                // its own.
                m_store->SetOutOfLineValue(*record, *copy.Dest, CopyValueBuffer(value));
            }
        }
        if (m_autoIncField != nullptr) {
            // When the source's number was not taken over, the next free one is used: with a
            // running maximum of 41 the copy gets 42.
            if (!autoIncCopied && !m_suppressAutoInc) {
                StoreVariantInField(record, *m_autoIncField,
                                    db::Variant(m_store->AutoIncRunningMax() + 1));
            }
            std::int32_t value = 0;
            // Keeps later numbers clear of this one. A copied 100 lifts a maximum of 42 to 100,
            // while a copied 7 leaves it alone.
            if (m_store->GetRecordFieldData(*record, *m_autoIncField, &value, *this) &&
                value > m_store->AutoIncRunningMax()) {
                m_store->SetAutoIncRunningMax(value);
            }
        }
        // Checked before the record joins the store, so a duplicate key only needs the copy to be
        // freed.
        CheckUniqueInStore(record, nullptr);
        m_store->AppendRecord(record);
    } catch (const platform::Exception&) {
        m_store->FreeRecord(record, false);
        if (!skipFailures) {
            throw;
        }
        return false;
    } catch (...) {
        m_store->FreeRecord(record, false);
        throw;
    }
    record->VersionLevel = m_store->StoreTransactionLevel();
    record->RecordFlags |= rfStoreOwned;
    try {
        // The record is already in the store when the tables hear of it. If one of them fails, it
        // has to be taken out of the store before it is freed.
        m_store->BroadcastChange(this, kChangeInsert, -1, record, nullptr);
    } catch (...) {
        m_store->TakeBackRecord(record);
        m_store->FreeRecord(record, true);
        m_repositionTarget = -1;
        if (!skipFailures) {
            throw;
        }
        return false;
    }
    slot = record->StoreSlot;
    return true;
}

// Brings this table's view up to date after a store copy, since no Append or Post has moved its
// cursor. It ends on the record in lastSlot, or on the first record when that one cannot be found.
void TdmqCustomMemTable::ShowStoredCopies(std::int32_t lastSlot)
{
    if (m_attachedAutoRefresh) {
        m_store->RefreshTables(this);
    }
    int position = -1;
    // A stale index is not searched; position then stays -1 and the table goes to its first
    // record.
    if (!m_currentIndex->Stale()) {
        m_currentIndex->FindRecordIDPosition(lastSlot, position);
    }
    if (position < 0) {
        First();
        return;
    }
    m_cursorPosition = position;
    CursorPosChanged();
    Resync(false);
}

// Replaces or extends this table's records with those of source. The steps after the try block run
// whether or not the copy worked, each guarded where it may throw, so both datasets get their
// state back before the first failure is rethrown.
void TdmqCustomMemTable::LoadFromDataSet(db::TDataSet* source, TdmqCopyFlags flags)
{
    if (source == nullptr || source == this) {
        return;
    }
    // Refused before OnLoad runs and before anything is closed or emptied, so the table is
    // unchanged after this error.
    if ((flags & cfAppend) != 0 && (flags & (cfCopyDefs | cfFieldProperties)) != 0) {
        throw EMemTableError(SAppendAndCopyStructure);
    }
    if (OnLoad) {
        OnLoad(*this, mtstDataSet, nullptr);
    }
    // A new structure needs a closed table. Without one, the old records are removed unless the
    // new ones are to be appended.
    if ((flags & cfCopyDefs) != 0) {
        Close();
    } else if ((flags & cfAppend) == 0) {
        EmptyTable();
    }
    const bool sourceActive = source->Active();
    const bool sourceControlsDisabled = source->ControlsDisabled();
    const bool filtered = Filtered();
    db::TDataSource* masterSource = MasterSource();
    const bool enableIndexes = m_enableIndexes;
    if (!keepsIndexes(flags)) {
        // Spares the indexes an update per record; they are brought up to date in one go after the
        // copy.
        m_enableIndexes = false;
    }
    // Lets the load fill fields that are read-only to users. CanStoreCopies reads this flag as
    // well.
    m_ignoreReadOnly = true;
    DisableControls();
    if (!sourceControlsDisabled) {
        source->DisableControls();
    }
    std::exception_ptr failure;
    db::TBookmark bookmark;
    bool opened = false;
    try {
        if (!sourceActive) {
            source->Open();
        }
        // Set once the source is known to be open; if opening failed, no records came in and the
        // index work below is skipped.
        opened = true;
        try {
            // Remembers the source's place. A source that cannot give a bookmark is still loaded,
            // it just does not return to its record.
            bookmark = source->GetBookmark();
        } catch (const platform::Exception&) {
            bookmark.clear();
        }
        // The filter and the master link are taken off so that they do not act on the incoming
        // records; an active link would also rule out the store copy.
        SetFilteredValue(false);
        SetMasterSource(nullptr);
        // Ends an edit still open in the source, so its records are read as stored.
        source->CheckBrowseMode();
        if ((flags & cfCopyDefs) != 0) {
            CopyStructure(source, flags);
        }
        if (!Active()) {
            Open();
        }
        // Not done for an append, where the table's own field settings stay in force.
        if ((flags & cfAppend) == 0 && (flags & cfFieldProperties) != 0) {
            CopyAllFieldProperties(*source);
        }
        CheckBrowseMode();
        // Bof can be stale (records may have come into the source behind its buffers).
        source->First();
#if DMQ_OLDER_GENERATION
        CopyDataSetRecords(source, this, m_loadLimit);
#else
        CopyDataSetRecords(source, this, m_loadLimit, (flags & cfSkipFailures) != 0,
                           (flags & cfWideAsUTF8) != 0);
#endif
        First();
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come back before the indexes are synchronised below, which is where they catch up with
    // the loaded records.
    m_enableIndexes = enableIndexes;
    if (opened) {
        keepFirstFailure(failure, [this] {
            m_store->MarkAllIndexesUnsorted();
            m_store->SyncAllIndexes();
        });
        if (!bookmark.empty() && source->Active()) {
            // Returning to the old record is a courtesy: a bookmark that no longer works must not
            // turn a finished load into a failure.
            try {
                source->GotoBookmark(bookmark);
            } catch (const platform::Exception&) {
            }
        }
    }
    m_ignoreReadOnly = false;
    EnableControls();
    // A source that was closed on entry is closed again, even when the copy failed.
    if (!sourceActive) {
        keepFirstFailure(failure, [source] { source->Close(); });
    }
    if (!sourceControlsDisabled) {
        source->EnableControls();
    }
    // Restored after a failure as well, or the table would stay unfiltered and detached from its
    // master.
    keepFirstFailure(failure, [this, filtered, masterSource] {
        SetFilteredValue(filtered);
        SetMasterSource(masterSource);
    });
    CursorPosChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Runs write with dest open, in browse state and with controls disabled on both sides, then puts
// dest back as it was found. write is called at most once, before this method returns, so callers
// may capture locals by reference.
void TdmqCustomMemTable::WriteIntoDataSet(db::TDataSet& dest, const std::function<void()>& write)
{
    if (OnSave) {
        OnSave(*this, mtstDataSet, nullptr);
    }
    const bool destControlsDisabled = dest.ControlsDisabled();
    const bool destActive = dest.Active();
    if (!destControlsDisabled) {
        dest.DisableControls();
    }
    DisableControls();
    std::exception_ptr failure;
    try {
        if (!destActive) {
            dest.Open();
        }
        dest.CheckBrowseMode();
        write();
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again because opening may have failed. An open destination ends on its first record,
    // also after a failed write.
    if (dest.Active()) {
        keepFirstFailure(failure, [&dest] { dest.First(); });
    }
    EnableControls();
    if (!destActive) {
        keepFirstFailure(failure, [&dest] { dest.Close(); });
    }
    if (!destControlsDisabled) {
        dest.EnableControls();
    }
    // Thrown last, so controls are enabled and dest is closed again where needed before the caller
    // sees the error.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

#if DMQ_OLDER_GENERATION
void TdmqCustomMemTable::SaveToDataSet(db::TDataSet* dest)
{
    if (dest == nullptr || dest == this) {
        return;
    }
    // Opening this table happens inside the callback, so a failure there still restores the
    // destination.
    WriteIntoDataSet(*dest, [this, dest] {
        OpenAtFirst();
        CopyDataSetRecords(this, dest, m_saveLimit);
    });
}
#else
void TdmqCustomMemTable::SaveToDataSet(db::TDataSet* dest, TdmqCopyFlags flags)
{
    if (dest == nullptr || dest == this) {
        return;
    }
    // The save limit and both flags go to CopyDataSetRecords, where skipped failures are dropped
    // without a report to the caller.
    WriteIntoDataSet(*dest, [this, dest, flags] {
        OpenAtFirst();
        CopyDataSetRecords(this, dest, m_saveLimit, (flags & cfSkipFailures) != 0,
                           (flags & cfWideAsUTF8) != 0);
    });
}
#endif

// CopyRecords starts at the current record, so a save must go to the first one to cover them all.
void TdmqCustomMemTable::OpenAtFirst()
{
    if (!Active()) {
        Open();
    }
    CheckBrowseMode();
    First();
}

void TdmqCustomMemTable::UpdateDataSetByKeys(db::TDataSet* dest, const std::string& keyFields)
{
    UpdateDataSetByKeys(dest, keyFields, ufEditFound | ufAppendMissing);
}

void TdmqCustomMemTable::UpdateDataSetByKeys(db::TDataSet* dest, const std::string& keyFields,
                                             TdmqUpdateFlags flags)
{
    CheckBrowseMode();
    if (dest == nullptr || dest == this) {
        return;
    }
    WriteIntoDataSet(*dest, [this, dest, flags, &keyFields] {
        First();
        UpdateRecordsByKeys(dest, flags, keyFields);
    });
}

// For each record of this table, looks up the destination by the key fields, then edits the match
// or appends a new record as the flags allow. Returns the number of records written. There is no
// skipping of failures: the first one ends the run, and records posted before it stay in the
// destination.
int TdmqCustomMemTable::UpdateRecordsByKeys(db::TDataSet* dest, TdmqUpdateFlags flags,
                                            const std::string& keyFields)
{
    ReportProgress(0, mtpcUpdate);
    int count = 0;
    try {
        TdmqFieldList keyList;
        BuildFieldList(*this, keyList, keyFields);
        std::size_t scratchSize = 0;
        // Auto-increment values are included, so a record that is appended or edited carries this
        // table's number.
        const std::vector<TdmqFieldCopy> map =
            buildFieldMap(*this, *dest, true, false, scratchSize);
        std::vector<std::uint8_t> scratch(scratchSize, 0);
        std::vector<db::Variant> keys(static_cast<std::size_t>(keyList.Count()));
        First();
        const int total = RecordCount();
        if (total < 1) {
            ReportProgress(50, mtpcUpdate);
        }
        int counter = 0;
        while (!Eof()) {
            if (total > 0 && ++counter % 100 == 0) {
                ReportProgress(percentOf(counter, total), mtpcUpdate);
            }
            bool accept = true;
            if (OnSaveRecord) {
                OnSaveRecord(*this, accept);
            }
            if (!accept) {
                Next();
                continue;
            }
            for (int k = 0; k < keyList.Count(); ++k) {
                keys[static_cast<std::size_t>(k)] = keyList[k].Field->AsVariant();
            }
            // Locate takes a plain value for one key field and an array for several, in the order
            // of keyFields. These names must therefore exist in both datasets.
            const db::Variant key = keys.size() == 1 ? keys[0] : db::Variant::Array(keys);
            // The search sees records written earlier in this run: with both flags set, two source
            // records with key 5 append one record and then edit it, and count as 2.
            if (dest->Locate(keyFields, key, 0)) {
                // A match that may not be edited is skipped, not appended as a duplicate.
                if ((flags & ufEditFound) == 0) {
                    Next();
                    continue;
                }
                dest->Edit();
            } else {
                if ((flags & ufAppendMissing) == 0) {
                    Next();
                    continue;
                }
                dest->Append();
            }
            try {
                for (const TdmqFieldCopy& copy : map) {
                    if (OnSaveField) {
                        OnSaveField(*this, copy.DestNo, const_cast<db::TField&>(*copy.Source));
                    }
                    copyValue(copy, scratch);
                }
                dest->Post();
            } catch (...) {
                // Gives up the unfinished edit so that dest is back in browse state when the
                // failure leaves this method.
                if (inEditState(*dest)) {
                    cancelQuietly(*dest);
                }
                throw;
            }
            ++count;
            Next();
        }
    } catch (...) {
        // Progress is closed at 100 after a failure too, so a display does not stay open.
        ReportProgress(100, mtpcUpdate);
        throw;
    }
    ReportProgress(100, mtpcUpdate);
    return count;
}

// Carries the presentation and rule settings of one field over to another. Settings tied to a type
// are copied only when both fields belong to a class that has them, so the two types need not be
// equal.
void TdmqCustomMemTable::CopyFieldProperties(const db::TField* sourceField, db::TField* destField)
{
    // CopyAllFieldProperties passes the result of a name search, so null is a normal input here.
    if (sourceField == nullptr || destField == nullptr || sourceField == destField) {
        return;
    }
    const db::TField& from = *sourceField;
    db::TField& to = *destField;
    to.SetEditMask(from.EditMask());
    to.SetDisplayWidth(from.DisplayWidth());
    // A label equal to the field name is passed on as empty, so the source's name is not fixed as
    // a label of its own.
    to.SetDisplayLabel(from.DisplayLabel() == from.FieldName() ? std::string()
                                                               : from.DisplayLabel());
    to.SetRequired(from.Required());
    to.SetReadOnly(from.ReadOnly());
    to.SetVisible(from.Visible());
    to.SetDefaultExpression(from.DefaultExpression());
    to.Alignment = from.Alignment;
    to.ProviderFlags = from.ProviderFlags;
    const db::TFieldType a = from.DataType();
    const db::TFieldType b = to.DataType();
    const auto both = [a, b](bool (*ofClass)(db::TFieldType)) { return ofClass(a) && ofClass(b); };
    if (both(isNumericClass)) {
        to.DisplayFormat = from.DisplayFormat;
        to.EditFormat = from.EditFormat;
    }
    // Limits need the same numeric class on both sides: from Integer to Float the formats above
    // are copied, but not the minimum and maximum.
    if (both(isIntegerClass) || both(isFloatClass) || both(isBcdClass)) {
        to.MaxValue = from.MaxValue;
        to.MinValue = from.MinValue;
    }
    if (both(isFloatClass)) {
        to.SetPrecision(from.Precision());
    }
    if (both(isFloatClass) || both(isBcdClass)) {
        to.Currency = from.Currency;
    }
    if (both(isDateTimeClass)) {
        to.DisplayFormat = from.DisplayFormat;
    }
    if (a == db::ftBoolean && b == db::ftBoolean) {
        to.DisplayValues = from.DisplayValues;
    }
    if (both(isTextClass) || both(db::IsBlobType)) {
        to.Transliterate = from.Transliterate;
    }
    if (both(db::IsBlobType)) {
        to.SetBlobType(from.BlobType());
    }
    // Called last, so the handler sees the copied settings and can override them.
    if (OnSetupFieldProperties) {
        OnSetupFieldProperties(*this, to);
    }
}

// Works from this table's fields; one without a namesake in the source keeps its own settings.
void TdmqCustomMemTable::CopyAllFieldProperties(const db::TDataSet& source)
{
    for (int i = 0; i < FieldCount(); ++i) {
        db::TField& field = Fields()[i];
        CopyFieldProperties(source.FindField(field.FieldName()), &field);
    }
}

} // namespace DMQ_NAMESPACE
