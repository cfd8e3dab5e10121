#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DB.h"
#include "platform/Exceptions.h"

// The in-memory table engine: field values and their comparison, field lists, the record store.
namespace dmq {

inline constexpr int DMQ_MAX_FIELDS = 256;

// The engine's message texts.
inline constexpr const char* SNoFields = "There must be at least one field";
inline constexpr const char* STooManyFieldDefs =
    "Too many fielddefs. Please raise DMQ_MAX_FIELDS value.";
inline constexpr const char* STooManyListFields =
    "Too many fields. Please raise DMQ_MAX_FIELDS value.";
inline constexpr const char* SDatatypeNotSupported = " Datatype %d not supported.";
inline constexpr const char* SInvalidRecord = "Invalid record ";
inline constexpr const char* SInvalidLocale = "Invalid locale.";
inline constexpr const char* SBookmarkCounter =
    "Bookmark counter is out of range. Please close and reopen table.";
inline constexpr const char* STableMustBeClosed = "Table must be closed for this operation.";
inline constexpr const char* SChildrenAttached = "Children are attached to this table.";
inline constexpr const char* SInvalidArgument = "Invalid argument.";
inline constexpr const char* SDuplicateKey = "Duplicate index value. Operation aborted.";

// The engine's failures carry their text alone (no dataset name).
class EMemTableError : public platform::Exception
{
public:
    using Exception::Exception;
};

class EMemTableFatalError : public EMemTableError
{
public:
    using EMemTableError::EMemTableError;
};

// "Invalid record ": a record that is not (or no longer) in the store.
class EMemTableInvalidRecord : public EMemTableError
{
public:
    EMemTableInvalidRecord() : EMemTableError(SInvalidRecord) {}
};

// "Invalid locale.": a text comparison under a locale the platform does not know.
class EMemTableInvalidLocale : public EMemTableError
{
public:
    EMemTableInvalidLocale() : EMemTableError(SInvalidLocale) {}
};

// "Duplicate index value. Operation aborted.": a unique index would hold two equal keys.
class EMemTableDupKey : public EMemTableError
{
public:
    EMemTableDupKey() : EMemTableError(SDuplicateKey) {}
};

// A filter expression that cannot be evaluated; the text names the cause.
class EMemTableFilterError : public EMemTableError
{
public:
    using EMemTableError::EMemTableError;
};

// Per-field compare options of a field list.
using TdmqifoOptions = std::uint8_t;
inline constexpr TdmqifoOptions mtifoDescending = 1 << 0;
inline constexpr TdmqifoOptions mtifoCaseInsensitive = 1 << 1;
inline constexpr TdmqifoOptions mtifoPartial = 1 << 2;
inline constexpr TdmqifoOptions mtifoIgnoreNull = 1 << 3;
inline constexpr TdmqifoOptions mtifoIgnoreLocale = 1 << 4;

// Index and sort options.
using TdmqMemTableCompareOptions = std::uint8_t;
inline constexpr TdmqMemTableCompareOptions mtcoDescending = 1 << 0;
inline constexpr TdmqMemTableCompareOptions mtcoCaseInsensitive = 1 << 1;
inline constexpr TdmqMemTableCompareOptions mtcoPartialKey = 1 << 2;
inline constexpr TdmqMemTableCompareOptions mtcoIgnoreNullKey = 1 << 3;
inline constexpr TdmqMemTableCompareOptions mtcoIgnoreLocale = 1 << 4;
inline constexpr TdmqMemTableCompareOptions mtcoUnique = 1 << 5;
inline constexpr TdmqMemTableCompareOptions mtcoNonMaintained = 1 << 6;

enum TdmqPerformance : int
{
    mtpfFast,
    mtpfBalanced,
    mtpfSmall,
};

enum TdmqVersioningMode : int
{
    mtvm1SinceCheckPoint,
    mtvmAllSinceCheckPoint,
};

// The type sets (ordinals above 37 belong to none).
bool IsSupportedType(db::TFieldType type);
bool IsByteDataType(db::TFieldType type);
bool IsBlobFieldType(db::TFieldType type);
bool IsShortOutOfLineType(db::TFieldType type);

// Bytes of a value in its native form (db::TField): texts are UTF-8, so a String of Size N
// takes 4N + 1. 0 for blobs, ADT, array and unsupported types.
int FieldDataSize(db::TFieldType type, int size);

// A value buffer: a 32-bit length followed by that many bytes, one allocation.
struct TdmqValueBuffer
{
    std::uint32_t Length;
};

// Zero-filled, n bytes. The caller owns the buffer (FreeValueBuffer).
TdmqValueBuffer* NewValueBuffer(std::uint32_t n);
TdmqValueBuffer* ValueBufferFrom(const void* bytes, std::uint32_t n);
// Requires: buffer is not none.
TdmqValueBuffer* CopyValueBuffer(const TdmqValueBuffer* buffer);
std::uint32_t ValueBufferLength(const TdmqValueBuffer* buffer);
std::uint8_t* ValueBufferBytes(TdmqValueBuffer* buffer);
const std::uint8_t* ValueBufferBytes(const TdmqValueBuffer* buffer);
// Does nothing for none.
void FreeValueBuffer(TdmqValueBuffer* buffer);

// The stored form of a WideString value: a 32-bit byte count (2 per unit), then the UTF-16
// units. Requires: target has room for 4 + 2 * text.size() bytes.
void WideTextToValue(std::u16string_view text, void* target);
std::u16string WideTextFromValue(const void* value);

// Compares two stored values of type (the bytes after the flag byte; for an out-of-line value
// the bytes of its value buffer): negative when keyField sorts first; only the sign counts.
// Every class that compares sets fullCompare (false only when a partial text key matched a
// longer text); the equal class leaves it. Raises EMemTableInvalidLocale when the locale
// comparison fails. String texts are UTF-8 and partial keys cut whole characters; with
// mtifoIgnoreLocale they compare by codes (folding only a to z when case-insensitive). A NaN
// float sorts before every number and equals another NaN.
int CompareFieldValues(const void* keyField, const void* aField, db::TFieldType fieldType,
                       std::uint32_t locale, TdmqifoOptions options, bool& fullCompare);

TdmqMemTableCompareOptions IndexOptionsToCompareOptions(db::TIndexOptions options);

// An ordered list of at most DMQ_MAX_FIELDS fields with their compare options.
class TdmqFieldList
{
public:
    struct Entry
    {
        db::TField* Field = nullptr;
        TdmqifoOptions FieldOptions = 0;
        // Offset of the field's flag byte in a data area (TdmqCommon::FieldDataOffset).
        int FieldDataOffset = 0;
        int FieldNo = 0;
    };

    TdmqFieldList() = default;
    virtual ~TdmqFieldList() = default;

    // Returns the entry number. Raises EMemTableError beyond DMQ_MAX_FIELDS entries.
    int AddField(db::TField* field, TdmqifoOptions options);
    virtual void ClearFields();
    int Count() const { return static_cast<int>(m_entries.size()); }
    Entry& operator[](int index) { return m_entries[static_cast<std::size_t>(index)]; }
    const Entry& operator[](int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    // The first entry holding field, or -1.
    int IndexOfField(const db::TField* field) const;
    // The target is cleared (its ClearFields), then receives every entry.
    void AssignTo(TdmqFieldList& target) const;
    // ORs this list's options into the target's first min(Count, target Count) entries.
    void MergeOptionsInto(TdmqFieldList& target) const;

private:
    std::vector<Entry> m_entries;
};

// A record, in the store or as a cursor buffer: this header, then the data area, in one
// allocation of TdmqCommon::RecordAllocSize bytes.
struct TdmqRecord
{
    std::int32_t IndexPosition;
    std::int32_t StoreSlot;
    std::uint32_t RecordSerial;
    std::uint8_t RecordFlags;
    // 0 unchanged, 1 modified, 2 inserted, 3 deleted.
    std::uint8_t ChangeStatus;
    std::int32_t VersionLevel;
    TdmqRecord* PriorVersion;

    std::uint8_t* DataArea() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    const std::uint8_t* DataArea() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};
static_assert(sizeof(TdmqRecord) % 8 == 0, "the data area starts 8-aligned");

inline constexpr std::uint8_t rfStoreOwned = 1 << 0;

// Per field-definition entry: bit 0 out of line, bit 1 compressed; bit 2 (ours, never set by
// OnSetupField) an in-line value of variable length kept by reference in the record.
inline constexpr std::uint8_t sfOutOfLine = 1 << 0;
inline constexpr std::uint8_t sfCompressed = 1 << 1;
inline constexpr std::uint8_t sfByReference = 1 << 2;

// Kinds of BroadcastChange.
inline constexpr int kChangeInsert = 0;
inline constexpr int kChangeEdit = 1;
inline constexpr int kChangeDelete = 2;

// Largest serial a stored record may receive; the store refuses to go past it.
inline constexpr std::uint32_t kMaxRecordSerial = 2147483598;

class TdmqCommon;

// The owner table's events, which serve every table of its store.
using TdmqSetupFieldEvent =
    std::function<void(db::TDataSet& dataSet, db::TField& field, std::uint8_t& storageFlags)>;
using TdmqCompareFieldsEvent = std::function<void(
    db::TDataSet& dataSet, db::TField& aFld, const void* keyField, const void* aField,
    db::TFieldType fieldType, TdmqifoOptions options, bool& fullCompare, int& result)>;
// Compress and decompress: Buffer and Size in; the handler may point resultBuffer at Size
// bytes of its own, which must stay valid until the next call; the engine copies them.
using TdmqCompressFieldEvent =
    std::function<void(db::TDataSet& dataSet, db::TField& field, const void* buffer, int& size,
                       const void*& resultBuffer)>;
using TdmqDecompressFieldEvent = TdmqCompressFieldEvent;

// What the record store needs of a table that uses it. A table's AttachSlot selects its
// bookmark slot in every record.
class TdmqStoreTable : public db::TDataSet
{
public:
    int AttachSlot() const { return m_attachSlot; }

    TdmqSetupFieldEvent OnSetupField;
    TdmqCompareFieldsEvent OnCompareFields;
    TdmqCompressFieldEvent OnCompressField;
    TdmqDecompressFieldEvent OnDecompressField;

protected:
    friend class TdmqCommon;
    // Broadcast hooks, called under the store lock.
    virtual void ClearTableView() = 0;
    virtual void RefreshIndexesAll() = 0;
    virtual void MarkIndexesUnsorted() = 0;
    virtual void SyncIndexesWithDefs() = 0;
    virtual void ReflectChange(int kind, int position, TdmqRecord* newValues,
                               TdmqRecord* storeRecord) = 0;
    // The store this table is attached to is going away; the table has been closed and takes
    // a store of its own.
    virtual void StoreReleased() = 0;

    int m_attachSlot = 0;
};

// The record store of a table and of the tables attached to it: record layout, slots and
// serial numbers, auto-increment counters, locale, attach list and broadcasts, all behind one
// re-entrant lock (none when Standalone).
//
// A record kept across calls is named by slot and serial (and, for bookmarks, DataGeneration),
// never by a pointer: StoreRecordOf resolves it and refuses a slot that is empty or now holds
// another record.
class TdmqCommon
{
public:
    // ownerTable: whose field definitions, fields and events the layout and comparisons use.
    explicit TdmqCommon(TdmqStoreTable* ownerTable);
    TdmqCommon(const TdmqCommon&) = delete;
    TdmqCommon& operator=(const TdmqCommon&) = delete;
    // Closes every table still attached and hands it StoreReleased; frees the records left.
    ~TdmqCommon();

    TdmqStoreTable* OwnerTable() const { return m_ownerTable; }

    // The lock. LockStore and UnlockStore do nothing when Standalone.
    void LockStore();
    void UnlockStore();
    class Guard
    {
    public:
        explicit Guard(TdmqCommon& store);
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        TdmqCommon& m_store;
        bool m_locked;
    };
    bool Standalone() const { return m_standalone; }
    // Raises "Children are attached to this table." when the attach list has more than one
    // position.
    void SetStandalone(bool value);
    // Data events of every table of the store are muted (LockTable).
    bool EventsMuted() const { return m_eventsMuted; }
    void SetEventsMuted(bool value) { m_eventsMuted = value; }

    // Layout. Raises "There must be at least one field", "Too many fielddefs. ..." and
    // "Fielddef <name> (<display name>) Datatype %d not supported.".
    void ComputeRecordLayout(int fieldCount);
    bool IsOutOfLineField(db::TFieldType type, int size) const;
    int FieldDataOffset(const db::TField& field) const;
    // The field's flag byte in record; none for no record.
    std::uint8_t* FieldValueAddress(TdmqRecord* record, const db::TField& field) const;
    // Of field-definition entry n (FieldNo - 1).
    int FieldOffset(int entry) const { return m_fieldOffsets[static_cast<std::size_t>(entry)]; }
    std::uint8_t FieldStorageFlags(int entry) const
    {
        return m_fieldStorageFlags[static_cast<std::size_t>(entry)];
    }
    int LayoutFieldCount() const { return m_layoutFieldCount; }
    int CalcAreaStart() const { return m_calcAreaStart; }
    int CalcAreaSize() const { return m_calcAreaSize; }
    int BookmarkAreaStart() const { return m_bookmarkAreaStart; }
    int BookmarkAreaSize() const { return m_bookmarkAreaSize; }
    int OutOfLineAreaStart() const { return m_outOfLineAreaStart; }
    int OutOfLineCount() const { return m_outOfLineCount; }
    int FixedPartSize() const { return m_fixedPartSize; }
    int DataAreaSize() const { return m_dataAreaSize; }
    int RecordAllocSize() const { return m_recordAllocSize; }

    // Records. The caller owns what AllocateRecord and CopyRecord return until AppendRecord.
    // A record owns every value buffer it references.
    TdmqRecord* AllocateRecord() const;
    // Releases the buffers the record holds, then resets header and data area (all null).
    void InitRecord(TdmqRecord* record) const;
    // Releases the record with every value buffer it holds; with freeVersions a store record's
    // prior versions too. Nothing for none.
    void FreeRecord(TdmqRecord* record, bool freeVersions) const;
    void FreeOutOfLineValues(TdmqRecord* record) const;
    void CopyRecordFixedPart(const TdmqRecord* source, TdmqRecord* target) const;
    TdmqRecord* CopyRecord(const TdmqRecord* source, bool withValues) const;
    void DuplicateOutOfLineValue(const TdmqRecord* source, TdmqRecord* target,
                                 const db::TField& field) const;
    void DuplicateOutOfLineValues(const TdmqRecord* source, TdmqRecord* target) const;
    // Posts a cursor buffer into its store record: out-of-line buffers move to the target.
    void TransferRecordData(TdmqRecord* source, TdmqRecord* target) const;

    // A field's value in record, in native form (db::TField). GetRecordFieldData returns false
    // for null and copies nothing then; buffer none only tests; blobs copy nothing. An
    // out-of-line value that the record does not hold is read from its store record; reader
    // is the table handed to OnDecompressField. Requires: buffer has room for the field's
    // DataSize.
    bool GetRecordFieldData(const TdmqRecord& record, const db::TField& field, void* buffer,
                            db::TDataSet& reader) const;
    // Writes value (none: null) into record; an out-of-line value becomes a new value buffer of
    // the record (compressed through OnCompressField when the field is). writer is the table
    // handed to OnCompressField.
    void SetRecordFieldData(TdmqRecord& record, const db::TField& field, const void* value,
                            db::TDataSet& writer) const;
    // Replaces the value buffer of an out-of-line field of record by buffer (taking it over);
    // none makes the field null. Blob streams write through it.
    void SetOutOfLineValue(TdmqRecord& record, const db::TField& field,
                           TdmqValueBuffer* buffer) const;
    // The value buffer of an out-of-line field that record shows: its own, else its store
    // record's (StoreRecordOf); none when the field is null or has no buffer.
    const TdmqValueBuffer* OutOfLineValue(const TdmqRecord& record, const db::TField& field) const;

    // Slots. AppendRecord takes ownership; raises EMemTableFatalError "Bookmark counter is out
    // of range. ..." before storing when the serials are spent.
    void AppendRecord(TdmqRecord* record);
    // The record leaves its slot (which is freed for reuse); the caller owns it again.
    void RemoveRecord(TdmqRecord* record);
    void DeleteAndFreeRecord(TdmqRecord* record);
    // Frees every record; new DataGeneration. Settings and counters stay.
    void ClearStore();
    // Slots in use and empty.
    int SlotCount();
    // The record in slot, or none (an empty slot or one out of range).
    TdmqRecord* SlotRecord(std::int32_t slot) const;
    // The store record named by slot and serial; raises EMemTableInvalidRecord when the slot
    // is empty, out of range or holds another record.
    TdmqRecord& StoreRecordOf(std::int32_t slot, std::uint32_t serial) const;
    // The store record a buffer shows (its StoreSlot and RecordSerial).
    TdmqRecord& StoreRecordOf(const TdmqRecord& buffer) const;
    std::uint32_t NextRecordSerial() const { return m_nextRecordSerial; }

    // Compares two records over list (at most maxFields entries when 0 < maxFields). Mode 0
    // orders; mode 1 returns at the first negative field, mode 2 at the first positive one.
    int CompareRecordFields(const TdmqFieldList& list, int maxFields, const TdmqRecord* keyRecord,
                            const TdmqRecord* record, bool ignoreNullKeys, bool partialKey,
                            int mode) const;

    // Locale of text comparisons and its parts.
    std::uint32_t LocaleID();
    void SetLocaleID(std::uint32_t value);
    std::int32_t LanguageID();
    void SetLanguageID(std::int32_t value);
    std::int32_t SubLanguageID();
    void SetSubLanguageID(std::int32_t value);
    std::int32_t SortID();
    void SetSortID(std::int32_t value);

    TdmqPerformance Performance() const { return m_performance; }
    void SetPerformance(TdmqPerformance value);
    TdmqVersioningMode VersioningMode() const { return m_versioningMode; }
    void SetVersioningMode(TdmqVersioningMode value);
    bool EnableVersioning() const { return m_enableVersioning; }
    void SetEnableVersioning(bool value);

    std::int32_t AutoIncMinValue() const { return m_autoIncMinValue; }
    void SetAutoIncMinValue(std::int32_t value);
    std::int32_t AutoIncRunningMax() const { return m_autoIncRunningMax; }
    void SetAutoIncRunningMax(std::int32_t value);

    std::uint32_t DataGeneration() const { return m_dataGeneration; }
    std::uint32_t DrawDataGeneration();
    std::uint32_t DeletedKeptCount() const { return m_deletedKeptCount; }
    void RaiseDeletedKeptCount() { ++m_deletedKeptCount; }
    std::int32_t StoreTransactionLevel();

    // Attached tables.
    int AttachMaxCount();
    // Raises platform::ERangeError "Invalid argument." below 1, "Table must be closed for this
    // operation." while a table is open and "Children are attached to this table." when a
    // position that would be dropped holds a table.
    void SetAttachMaxCount(int value);
    // Raises "Table must be closed for this operation." when the list is full and a table is
    // open.
    void AttachTable(TdmqStoreTable* table);
    void DetachTable(TdmqStoreTable* table);
    bool IsAnyTableActive();
    // Position n of the attach list; none when empty.
    TdmqStoreTable* AttachedTable(int position) const;

    // Broadcasts, under the lock.
    void CloseTables(TdmqStoreTable* except);
    void RefreshTables(TdmqStoreTable* except);
    void EmptyTables();
    void RefreshAllIndexes();
    void MarkAllIndexesUnsorted();
    void SyncAllIndexes();
    void BroadcastChange(TdmqStoreTable* sender, int kind, int position, TdmqRecord* newValues,
                         TdmqRecord* storeRecord);

private:
    friend struct TdmqCommonTestPeer;
    struct ReferenceEntry
    {
        int offset;
        std::uint8_t flags;
        db::TFieldType type;
        int entry;
    };
    bool IsReference(int fieldNo) const;
    void ComposeLocaleID();
    std::vector<TdmqStoreTable*> OpenTables() const;
    TdmqValueBuffer* ReferenceAt(const TdmqRecord* record, int offset) const;
    void SetReferenceAt(TdmqRecord* record, int offset, TdmqValueBuffer* buffer) const;
    // The value bytes of a set field for comparison (a decompressed value copied to scratch).
    const void* CompareValue(const TdmqRecord& record, const TdmqFieldList::Entry& entry,
                             std::vector<std::uint8_t>& scratch) const;

    std::recursive_mutex m_storeLock;
    bool m_standalone = false;
    bool m_eventsMuted = false;
    std::vector<TdmqRecord*> m_slotList;
    std::vector<std::int32_t> m_freeSlots;
    TdmqStoreTable* m_ownerTable;
    int m_layoutFieldCount = 0;
    std::vector<int> m_fieldOffsets;
    std::vector<std::uint8_t> m_fieldStorageFlags;
    std::vector<ReferenceEntry> m_references;
    std::uint32_t m_localeID = 1024;
    std::int32_t m_languageID = 0;
    std::int32_t m_subLanguageID = 1;
    std::int32_t m_sortID = 0;
    std::uint32_t m_dataGeneration = 0;
    int m_calcAreaStart = 0;
    int m_calcAreaSize = 0;
    int m_bookmarkAreaStart = 0;
    int m_bookmarkAreaSize = 0;
    int m_outOfLineAreaStart = 0;
    int m_outOfLineCount = 0;
    int m_fixedPartSize = 0;
    int m_dataAreaSize = 0;
    int m_recordAllocSize = 0;
    std::int32_t m_autoIncMinValue = 0;
    std::int32_t m_autoIncRunningMax = 0;
    std::uint32_t m_deletedKeptCount = 0;
    std::uint32_t m_nextRecordSerial = 0;
    TdmqPerformance m_performance = mtpfFast;
    int m_attachMaxCount = 1;
    std::vector<TdmqStoreTable*> m_attachList;
    TdmqVersioningMode m_versioningMode = mtvm1SinceCheckPoint;
    bool m_enableVersioning = false;
    std::int32_t m_storeTransactionLevel = 0;
    std::minstd_rand m_random;
};

} // namespace dmq
