#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DB.h"
#include "engine/dmqFilterExpr.h"
#include "engine/dmqGeneration.h"
#include "engine/dmqMemStreamFormat.h"
#include "platform/Exceptions.h"

// The in-memory table engine: field values and their comparison, field lists, the record store.
namespace DMQ_NAMESPACE {

inline constexpr int DMQ_MAX_FIELDS = 256;

// The engine's message texts.
inline constexpr const char* SNoFields = "There must be at least one field";
inline constexpr const char* STakeOverLayout = "Records of another layout cannot be taken over.";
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
inline constexpr const char* SCantIndexOnField = "Can't index on field %s";
inline constexpr const char* SMissingIndexDefFields = "Missing Name or FieldNames in IndexDef!";
inline constexpr const char* SCantAttachToSelf = "Cant attach memorytable to it self.";
inline constexpr const char* SCantAttachToAttachment =
    "Cant attach to another table which itself is an attachment.";
inline constexpr const char* STransactionNeedsVersioning =
    "Transactioning requires multiversion versioning.";
inline constexpr const char* SInvalidDimensionCount =
    "Values variant array has invalid dimension count";
inline constexpr const char* SMoreFieldsThanValues = "More fields than values";
inline constexpr const char* STableIsAttached = "Table is attached to another table.";
inline constexpr const char* SSelfReferencingMaster =
    "Selfreferencing master/detail relations not allowed.";
inline constexpr const char* SBookmarkNotFound = "Bookmark %d not found.";
inline constexpr const char* SAppendAndCopyStructure = "Cannot both append and copy structure.";
inline constexpr const char* SDeltaHandlerNotAssigned =
    "Delta handler is not assigned to any memorytables.";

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

// "Invalid locale.": a text comparison under a locale the platform does not know; the older
// generation names the locale identifier in decimal.
class EMemTableInvalidLocale : public EMemTableError
{
public:
    explicit EMemTableInvalidLocale(std::uint32_t locale)
        : EMemTableError(kOlderGeneration
                             ? std::string(SInvalidLocale) + " " + std::to_string(locale)
                             : std::string(SInvalidLocale))
    {}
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

// Per-field compare options of a field list; the older generation keeps the same bits in a
// 32-bit integer.
#if DMQ_OLDER_GENERATION
using TdmqifoOptions = std::int32_t;
#else
using TdmqifoOptions = std::uint8_t;
#endif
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

// The type sets that depend on the generation (ordinals above 37 belong to none); the others are
// in engine/DB.h.
bool IsSupportedType(db::TFieldType type);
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

#if !DMQ_OLDER_GENERATION
// The stored form of a WideString value: a 32-bit byte count (2 per unit), then the UTF-16
// units. Requires: target has room for 4 + 2 * text.size() bytes. The older generation has no
// WideString values.
void WideTextToValue(std::u16string_view text, void* target);
std::u16string WideTextFromValue(const void* value);
#endif

// Compares two stored values of type (the bytes after the flag byte; for an out-of-line value
// the bytes of its value buffer): negative when keyField sorts first; only the sign counts.
// Every class that compares sets fullCompare (false only when a partial text key matched a
// longer text); the equal class leaves it. Raises EMemTableInvalidLocale when the locale
// comparison fails. String texts are UTF-8 and partial keys cut whole characters; with
// mtifoIgnoreLocale they compare by codes (folding only a to z when case-insensitive). A NaN
// float sorts before every number and equals another NaN. The older generation sets
// fullCompare first whatever the type, and compares WideString and Guid values as equal.
int CompareFieldValues(const void* keyField, const void* aField, db::TFieldType fieldType,
                       std::uint32_t locale, TdmqifoOptions options, bool& fullCompare);

TdmqMemTableCompareOptions IndexOptionsToCompareOptions(db::TIndexOptions options);

// An entry of a field list: a field and its compare options. The older generation's entries keep
// nothing else: a comparison finds the value through the field each time.
#if DMQ_OLDER_GENERATION
struct TdmqFieldListEntry
{
    db::TField* Field = nullptr;
    TdmqifoOptions FieldOptions = 0;
};
#else
struct TdmqFieldListEntry
{
    db::TField* Field = nullptr;
    TdmqifoOptions FieldOptions = 0;
    // Offset of the field's flag byte in a data area (TdmqCommon::FieldDataOffset).
    int FieldDataOffset = 0;
    int FieldNo = 0;
};
#endif

// An ordered list of at most DMQ_MAX_FIELDS fields with their compare options; the older
// generation's list has no limit.
class TdmqFieldList
{
public:
    using Entry = TdmqFieldListEntry;

    TdmqFieldList() = default;
    virtual ~TdmqFieldList() = default;

    // Returns the entry number. Raises EMemTableError beyond DMQ_MAX_FIELDS entries (not in the
    // older generation).
    int AddField(db::TField* field, TdmqifoOptions options);
    virtual void ClearFields();
    int Count() const { return static_cast<int>(m_entries.size()); }
    Entry& operator[](int index) { return m_entries[static_cast<std::size_t>(index)]; }
    const Entry& operator[](int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    // The first entry holding field, or -1.
    int IndexOfField(const db::TField* field) const;
    // The target is cleared (its ClearFields), then receives every entry.
    void AssignTo(TdmqFieldList& target) const;
    // (Last in the class: the formatter takes an inline definition after a preprocessor line
    // for one outside the class.)
#if DMQ_OLDER_GENERATION
    // The older generation's names for the parts of entry i.
    db::TField* FieldAt(int i) const;
    TdmqifoOptions OptionsAt(int i) const;
    void SetOptionsAt(int i, TdmqifoOptions value);
    int EntryCount() const;
#else
    // ORs this list's options into the target's first min(Count, target Count) entries.
    void MergeOptionsInto(TdmqFieldList& target) const;
#endif

private:
    std::vector<Entry> m_entries;
};

#if DMQ_OLDER_GENERATION
inline db::TField* TdmqFieldList::FieldAt(int i) const
{
    return (*this)[i].Field;
}

inline TdmqifoOptions TdmqFieldList::OptionsAt(int i) const
{
    return (*this)[i].FieldOptions;
}

inline void TdmqFieldList::SetOptionsAt(int i, TdmqifoOptions value)
{
    (*this)[i].FieldOptions = value;
}

inline int TdmqFieldList::EntryCount() const
{
    return Count();
}
#endif

class TdmqCommon;
class TdmqIndex;
class TdmqIndexes;
struct TdmqRecord;

// The owner table's events, which serve every table of its store.
using TdmqSetupFieldEvent =
    std::function<void(db::TDataSet& dataSet, db::TField& field, std::uint8_t& storageFlags)>;
#if DMQ_OLDER_GENERATION
// The older generation passes no field object.
using TdmqCompareFieldsEvent = std::function<void(
    db::TDataSet& dataSet, const void* keyField, const void* aField, db::TFieldType fieldType,
    TdmqifoOptions options, bool& fullCompare, int& result)>;
#else
using TdmqCompareFieldsEvent = std::function<void(
    db::TDataSet& dataSet, db::TField& aFld, const void* keyField, const void* aField,
    db::TFieldType fieldType, TdmqifoOptions options, bool& fullCompare, int& result)>;
#endif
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

// Progress codes of OnProgress. ProgressFlags holds one bit per code (ProgressBit).
enum TdmqProgressCode : int
{
    mtpcLoad = 0,
    mtpcSave = 1,
    mtpcEmpty = 2,
    mtpcPack = 3,
    mtpcCheckPoint = 4,
    mtpcSearch = 5,
    mtpcCopy = 6,
    mtpcUpdate = 7,
    mtpcSort = 8,
};
using TdmqProgressCodes = std::uint16_t;
constexpr TdmqProgressCodes ProgressBit(TdmqProgressCode code)
{
    return static_cast<TdmqProgressCodes>(1u << code);
}

// A set of update statuses (ChangeStatus values), one bit per status.
using TdmqUpdateStatusSet = std::uint8_t;
constexpr TdmqUpdateStatusSet StatusBit(int changeStatus)
{
    return static_cast<TdmqUpdateStatusSet>(1u << changeStatus);
}
inline constexpr TdmqUpdateStatusSet kDefaultStatusSet =
    StatusBit(db::usUnmodified) | StatusBit(db::usModified) | StatusBit(db::usInserted);

// Copy flags of CopyStructure and the copying operations; the older generation's are the first
// seven in eight bits.
#if DMQ_OLDER_GENERATION
using TdmqCopyFlags = std::uint8_t;
#else
using TdmqCopyFlags = std::uint16_t;
#endif
inline constexpr TdmqCopyFlags cfCopyDefs = 1 << 0;
inline constexpr TdmqCopyFlags cfSourceFieldsOnly = 1 << 1;
inline constexpr TdmqCopyFlags cfFieldProperties = 1 << 2;
inline constexpr TdmqCopyFlags cfLookupFields = 1 << 3;
inline constexpr TdmqCopyFlags cfCalculatedFields = 1 << 4;
inline constexpr TdmqCopyFlags cfAppend = 1 << 5;
inline constexpr TdmqCopyFlags cfKeepFieldOrder = 1 << 6;
#if !DMQ_OLDER_GENERATION
inline constexpr TdmqCopyFlags cfKeepIndexes = 1 << 7;
inline constexpr TdmqCopyFlags cfSkipFailures = 1 << 8;
inline constexpr TdmqCopyFlags cfTextAsWide = 1 << 9;
inline constexpr TdmqCopyFlags cfWideAsUTF8 = 1 << 10;
#endif

// Update flags of UpdateDataSetByKeys.
using TdmqUpdateFlags = std::uint8_t;
inline constexpr TdmqUpdateFlags ufEditFound = 1 << 0;
inline constexpr TdmqUpdateFlags ufAppendMissing = 1 << 1;

class TdmqCustomMemTable;

using TdmqProgressEvent =
    std::function<void(db::TDataSet& dataSet, int percentage, TdmqProgressCode code)>;
using TdmqFilterIndexEvent =
    std::function<void(db::TDataSet& dataSet, TdmqIndex& index, bool& accept)>;

class TdmqCustomStreamFormat;

// Where OnSave and OnLoad come from. Stored in component descriptions; never renumber.
enum TdmqMemTableStorageType : int
{
    mtstDataSet = 0,
    mtstStream = 1,
    mtstBinaryStream = 2,
    mtstFile = 3,
    mtstBinaryFile = 4,
};
// stream: none for mtstDataSet.
using TdmqSaveLoadEvent = std::function<void(
    db::TDataSet& dataSet, TdmqMemTableStorageType storageType, platform::TStream* stream)>;
using TdmqSaveLoadRecordEvent = std::function<void(db::TDataSet& dataSet, bool& accept)>;
using TdmqSaveLoadFieldEvent =
    std::function<void(db::TDataSet& dataSet, int fieldNo, db::TField& field)>;

using TdmqSetupFieldPropertiesEvent = std::function<void(db::TDataSet& dataSet, db::TField& field)>;

class TdmqLocateCache;
class TdmqCustomDeltaHandler;
struct TdmqFieldCopy;

// The in-memory table. Its records live in a record store that it creates and that attached
// tables share; it owns its fields, indexes, cursor and buffers. Tables are made in code: the
// form-related properties (DesignActivation, data stored on the form) have no counterpart.
class TdmqCustomMemTable : public TdmqStoreTable
{
public:
    TdmqCustomMemTable();
    ~TdmqCustomMemTable() override;

    TdmqCommon& Store() const { return *m_store; }
    TdmqIndexes& Indexes() const { return *m_indexes; }
    TdmqIndex* CurrentIndex() const { return m_currentIndex; }
    TdmqIndex* DefaultSortIndex() const { return m_defaultSortIndex; }
    int CursorPosition() const { return m_cursorPosition; }
    int RepositionTarget() const { return m_repositionTarget; }
    const TdmqFieldList& IndexFieldList() const { return m_indexFieldList; }
    const TdmqFieldList& MasterFieldList() const { return m_masterFieldList; }
    const TdmqFieldList& DetailFieldList() const { return m_detailFieldList; }
    db::TIndexDefs& IndexDefs() { return m_indexDefs; }
    db::TField* AutoIncField() const { return m_autoIncField; }

    // Store-side properties.
    std::int32_t AutoIncRunningMax() const;
    int AttachMaxCount() const;
    void SetAttachMaxCount(int value);
    std::int32_t AutoIncMinValue() const;
    void SetAutoIncMinValue(std::int32_t value);
    bool EnableVersioning() const;
    void SetEnableVersioning(bool value);
    TdmqVersioningMode VersioningMode() const;
    void SetVersioningMode(TdmqVersioningMode value);
    std::uint32_t LocaleID();
    void SetLocaleID(std::uint32_t value);
    std::int32_t LanguageID();
    void SetLanguageID(std::int32_t value);
    std::int32_t SubLanguageID();
    void SetSubLanguageID(std::int32_t value);
    std::int32_t SortID();
    void SetSortID(std::int32_t value);
    TdmqPerformance Performance() const;
    void SetPerformance(TdmqPerformance value);
    bool Standalone() const;
    // Raises "Table must be closed for this operation." when open, "Table is attached to
    // another table." when attached.
    void SetStandalone(bool value);

    // The engine version the table reports; read only.
    static std::string Version() { return kOlderGeneration ? "3.08" : "4.08b"; }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool EnableIndexes() const { return m_enableIndexes; }
    void SetEnableIndexes(bool value) { m_enableIndexes = value; }
    bool RecalcOnIndex() const { return m_recalcOnIndex; }
    void SetRecalcOnIndex(bool value) { m_recalcOnIndex = value; }
    bool RecalcOnFetch() const { return m_recalcOnFetch; }
    void SetRecalcOnFetch(bool value) { m_recalcOnFetch = value; }
    TdmqProgressCodes ProgressFlags() const { return m_progressFlags; }
    void SetProgressFlags(TdmqProgressCodes value) { m_progressFlags = value; }
    TdmqProgressEvent OnProgress;
    TdmqFilterIndexEvent OnFilterIndex;

    // Attachment. Raises "Cant attach memorytable to it self.", "Cant attach to another table
    // which itself is an attachment." (leaving the table detached) and "Table must be closed
    // for this operation." (the table keeps a store of its own). none detaches.
    TdmqCustomMemTable* AttachedTo() const { return m_attachedTo; }
    void SetAttachedTo(TdmqCustomMemTable* value);

    // Master/detail.
    db::TDataSource* MasterSource() const { return m_masterLink.DataSource(); }
    // Raises "Selfreferencing master/detail relations not allowed." (with the table's name).
    void SetMasterSource(db::TDataSource* value);
    const std::string& MasterFields() const { return m_masterLink.FieldNames(); }
    void SetMasterFields(const std::string& value);
    const std::string& DetailFields() const { return m_detailFields; }
    void SetDetailFields(const std::string& value);

    // Index selection. A name or field text no index has changes nothing; empty selects the
    // row order. A failed switch keeps the previous index and the table open.
    const std::string& IndexName() const { return m_indexName; }
    void SetIndexName(const std::string& value);
    const std::string& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const std::string& value);
    void SelectIndex(TdmqIndex* index);

    void BuildIndexesFromDefs();
    void SyncIndexesWithDefs() override;
    void ClearTableIndexes();

    // Raises "Transactioning requires multiversion versioning." on an open table without
    // multiversion versioning; nothing on a closed table.
    void BeginTransaction();
    // Only on an open table inside a transaction; the table is refreshed afterwards.
    void CommitTransaction();
    void RollbackTransaction();

    // After a post or delete, the other open tables of the store in browse state are refreshed.
    bool AttachedAutoRefresh() const { return m_attachedAutoRefresh; }
    void SetAttachedAutoRefresh(bool value) { m_attachedAutoRefresh = value; }
    // The RecNo shown when the current insert or append began (-1 for none).
    int InsertPosition() const { return m_insertPosition; }

    // Field lists. BuildFieldList raises the framework's field-not-found error and "Can't index
    // on field %s" (with the field's display name).
    void BuildFieldList(const db::TDataSet& dataSet, TdmqFieldList& list,
                        const std::string& fieldNames);
    void SetFieldListOption(TdmqFieldList& list, TdmqifoOptions option,
                            const std::string& fieldNames);
    static bool FieldListStartsWith(const TdmqFieldList& list, const TdmqFieldList& prefix);

    // Key search. FindKeyPosition posts or cancels a pending edit and gives the position in the
    // current index of the first visible record whose key fields equal keyValues, or -1; it
    // raises "Values variant array has invalid dimension count", "More fields than values",
    // "There must be at least one field" and the field-list errors. Locate moves the cursor
    // there (BeforeScroll always, AfterScroll only when found); Lookup reads resultFields of
    // that record without moving (Null when there is none).
    int FindKeyPosition(const std::string& keyFields, const db::Variant& keyValues,
                        db::TLocateOptions options);
    bool Locate(const std::string& keyFields, const db::Variant& keyValues,
                db::TLocateOptions options) override;
    db::Variant Lookup(const std::string& keyFields, const db::Variant& keyValues,
                       const std::string& resultFields) override;
    // Forgets what speeds up Locate on the row order; it is rebuilt at the next use. Whoever
    // changes the row order's records or their key values other than through ReflectChange
    // calls it (emptying and loading do so implicitly: they rebuild the row order).
    void InvalidateLocateCache();
    // Whether that accelerator is built and follows the row order.
    bool LocateCacheActive() const;

    // Structure. CopyStructure raises "Too many fielddefs. ..." above 256 definitions.
    void CopyStructure(db::TDataSet* source, TdmqCopyFlags flags);
    // A twin of field as a persistent field of this table (closed), or none for an
    // unsupported type. The table owns it.
    db::TField* CloneField(const db::TField& field);
    void ClearStructure();
    void CloseStoreTables();

    virtual void ReportProgress(int percent, TdmqProgressCode code);
    // Mutes the data events of every table of the store until UnlockTable.
    virtual void LockTable();
    virtual void UnlockTable();
    void DataEvent(db::TDataEvent event, std::intptr_t info) override;

    // Values in stored form into record; no read-only check, validation or data event.
    void StoreVariantInField(TdmqRecord* record, db::TField& field, const db::Variant& value);
    // Raises "Values variant array has invalid dimension count", "More fields than values",
    // "There must be at least one field" and the variant bounds error.
    void FillKeyRecord(TdmqRecord* record, const std::string& fieldNames,
                       const db::Variant& values);

    bool GetFieldData(const db::TField& field, void* buffer) override;
    void SetFieldData(db::TField& field, const void* buffer) override;
    // The text AsString gives of a String, FixedChar or blob field in the record of field
    // access, without copying: empty for null. It lasts until the cursor moves or the record
    // changes. False, text unchanged, where there is no such stored form to show (a wide text,
    // a value through a decompress handler, another type, a field being validated, another
    // table's field): read it through the field then.
    bool GetFieldText(const db::TField& field, std::string_view& text);
    // Holds the store lock while it lasts (none when Standalone), so that a walk's step and
    // reads take it once; unlike LockTable it leaves the data events on.
    class TStoreLockScope
    {
    public:
        explicit TStoreLockScope(TdmqCustomMemTable& table);
        ~TStoreLockScope();
        TStoreLockScope(const TStoreLockScope&) = delete;
        TStoreLockScope& operator=(const TStoreLockScope&) = delete;

    private:
        TdmqCommon& m_store;
    };
    // A record that ScanForward shows its visitor, read where it is stored; only for the visit.
    class TScanRecord
    {
    public:
        // GetFieldText as it would read this record once the cursor stood on it.
        bool Text(const db::TField& field, std::string_view& text) const
        {
            return m_table.FieldTextReadable(field) &&
                   m_table.StoredFieldText(m_record, field, text);
        }
        // GetData as it would read this record once the cursor stood on it: the native value
        // into buffer (none only tests), false for null. Requires: field is a data field of
        // this table, not being validated.
        bool Data(const db::TField& field, void* buffer) const;
        // Data of the field whose InLineDataOffset for sizeof(T) is offset, without looking
        // the field up (dmqMemTable_Internal.h).
        template <typename T>
        bool InLineData(int offset, T& value) const;

    private:
        friend class TdmqCustomMemTable;
        TScanRecord(TdmqCustomMemTable& table, const TdmqRecord& record)
            : m_table(table), m_record(record)
        {}
        TdmqCustomMemTable& m_table;
        const TdmqRecord& m_record;
    };
    enum class TScanEnd
    {
        // Stepping would be seen, or could differ: nothing moved; step with Next.
        NotQuiet,
        // No record follows the current one (or the table is at its end): nothing moved.
        NoneAfter,
        // The cursor is on the record where visit asked to stop.
        Stopped,
        // visit passed every record up to the one the cursor is on: the last record, or the one
        // before a record whose check raised.
        Passed,
    };
    // A quiet forward walk: the records after the current one in the current order, as Next
    // would reach them one by one, each handed to visit (true: stop there), under one store
    // lock and without a copy into the cursor. The cursor then moves to the record it ends on
    // with one Next, so the table ends where stepping would have left it; since that one Next
    // stands for all the steps, the walk runs only where no step could be seen: browse state
    // (a step would settle an edit), no BeforeScroll or AfterScroll handler, data events
    // reaching no data source, no calculated or lookup fields (a fetch computes them), no
    // OnFilterRecord handler on a filtered table and no record override. Filters, master
    // and detail keys and kept deleted records are tested as a step tests them (whether they
    // apply is settled once for the walk, which nothing in it can change). A record
    // check that raises ends the walk on the record before it (nothing moves when there is none),
    // so that the caller's next Next raises it. A descendant that overrides the stepping hooks does
    // not use it. Requires: visit neither touches the table nor keeps the record.
    TScanEnd ScanForward(const std::function<bool(const TScanRecord&)>& visit);
    // Where a data field of this table keeps a native value of size bytes in line, for
    // TScanRecord::InLineData; -1 where it keeps its value otherwise or its size differs.
    int InLineDataOffset(const db::TField& field, std::size_t size) const;
    db::TUpdateStatus UpdateStatus() override;
    // The record field access reads, or none.
    TdmqRecord* ActiveRecordOfState();
    // The framework's find first, next, prior and last.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool FindLast() { return FindRecord(true, false); }

    // Bookmarks are 12 bytes, each part in the machine's byte order: the record's StoreSlot
    // (int32, -1 for no record), its RecordSerial (uint32) and the store's DataGeneration
    // (uint32) when the bookmark was taken. A bookmark of a record that has left the store, was
    // replaced in its slot by another record, or was taken before the store was emptied is
    // stale: it is not valid, compares 0 and going to it leaves the current record current.
    bool BookmarkValid(const db::TBookmark& bookmark) override;
    // Whether the bookmark names a record the store still holds. Not valid: an empty or
    // malformed bookmark, another DataGeneration, no record, a record no longer stored.
    bool BookmarkIsCurrent(const db::TBookmark& bookmark);
    // -1, 0 or 1 in the current index's order; 0 when either bookmark is not valid.
    int CompareBookmarks(const db::TBookmark& a, const db::TBookmark& b) override;

    // A new TdmqBlobStream over a blob field of this table; the caller owns it.
    std::unique_ptr<platform::TStream> CreateBlobStream(db::TField& field,
                                                        db::TBlobStreamMode mode) override;
    // Turn the bytes written through a blob stream into the bytes kept, and back.
    TdmqOnCompress OnCompressBlobStream;
    TdmqOnDeCompress OnDecompressBlobStream;

    // Visibility: with force, the filter applies even when Filtered is off.
    virtual bool AcceptRecord(TdmqRecord* record, bool force);
    // Whether the compiled filter accepts record: true when none is compiled, false after a
    // failed compile. Evaluation errors propagate; RecordOverride is restored either way.
    bool RecordMatchesFilter(TdmqRecord* record);

    // Auto-increment.
    void ResetAutoIncrement();
    bool FindAutoIncField();
    void AssignNewAutoIncValue();
    void RaiseAutoIncMaximum();

    // The record field access reads while set (index comparisons, filters); none clears.
    void SetRecordOverride(TdmqRecord* record) { m_recordOverride = record; }
    TdmqRecord* RecordOverride() const { return m_recordOverride; }
    void SetRepositionTarget(int value) { m_repositionTarget = value; }
    void SetCursorPosition(int value) { m_cursorPosition = value; }
    bool IgnoreReadOnly() const { return m_ignoreReadOnly; }
    void SetIgnoreReadOnly(bool value) { m_ignoreReadOnly = value; }
    bool SuppressAutoInc() const { return m_suppressAutoInc; }
    void SetSuppressAutoInc(bool value) { m_suppressAutoInc = value; }
    bool MasterDetailEnabled() const { return m_masterDetailEnabled; }
    void SetMasterDetailEnabled(bool value) { m_masterDetailEnabled = value; }

    // Saving and loading through stream formats, which the table uses and does not own.
    TdmqCustomStreamFormat* DefaultFormat() const { return m_defaultFormat; }
    void SetDefaultFormat(TdmqCustomStreamFormat* format) { m_defaultFormat = format; }
    // Raises "Cannot perform this operation on a closed dataset", EMemTableError "No format
    // specified." before the file is touched, the file errors, and what the format raises.
    // The file is written beside itself and renamed over its name only when complete, so a
    // failure leaves an existing file whole; with sfSaveAppend an existing file is appended to.
    void SaveToFile(const std::string& fileName);
    void SaveToFileUsingFormat(const std::string& fileName, TdmqCustomStreamFormat* format);
    void SaveToStream(platform::TStream& stream);
    void SaveToStreamUsingFormat(platform::TStream& stream, TdmqCustomStreamFormat* format);
    // The file is held with a shared lock while it is read, so writers of this program cannot
    // open it meanwhile. Raises the file errors with the table untouched, "No format
    // specified." and what the format raises (the records read by then stay).
    void LoadFromFile(const std::string& fileName);
    void LoadFromFileUsingFormat(const std::string& fileName, TdmqCustomStreamFormat* format);
    void LoadFromStream(platform::TStream& stream);
    void LoadFromStreamUsingFormat(platform::TStream& stream, TdmqCustomStreamFormat* format);
    virtual void RunFormatSave(platform::TStream& stream, TdmqCustomStreamFormat* format);
    virtual void RunFormatLoad(platform::TStream& stream, TdmqCustomStreamFormat* format);
    // Removes every record of the store (this table's and its attached tables'); keeps the
    // definitions, the filter, the open state and the auto-increment maximum.
    void EmptyTable();
    // Takes the fields, index definitions and records of source, an open table with a store of
    // its own (one that a file was just loaded into), as if this table had loaded them: its
    // settings, formats, handlers and attached tables stay, the attached ones closed as by a
    // load that defines fields. The old records are freed; source is left closed and empty.
    // Raises EMemTableError STakeOverLayout with both tables untouched when the record layouts
    // could differ: source closed or attached, this table attached, another AttachMaxCount, an
    // OnSetupField handler.
    void TakeOverTable(TdmqCustomMemTable& source);

    // The table's own file: saved when the table is deactivated, loaded when it opens.
    TdmqCustomStreamFormat* PersistentFormat() const { return m_persistentFormat; }
    void SetPersistentFormat(TdmqCustomStreamFormat* format) { m_persistentFormat = format; }
    bool Persistent() const { return m_persistent; }
    void SetPersistent(bool value) { m_persistent = value; }
    const std::string& PersistentFile() const { return m_persistentFile; }
    void SetPersistentFile(const std::string& value) { m_persistentFile = value; }
    bool PersistentBackup() const { return m_persistentBackup; }
    void SetPersistentBackup(bool value) { m_persistentBackup = value; }
    const std::string& PersistentBackupExt() const { return m_persistentBackupExt; }
    void SetPersistentBackupExt(const std::string& value) { m_persistentBackupExt = value; }
    void SavePersistentFile();
    void LoadPersistentFile();
    // Deactivating a persistent table saves its file first.
    void SetActive(bool value) override;

    // A load returns to the record that was current, when it still exists.
    bool AutoReposition() const { return m_autoReposition; }
    void SetAutoReposition(bool value) { m_autoReposition = value; }
    // At most this many records per save and load when positive (-1 at the start).
    int SaveLimit() const { return m_saveLimit; }
    void SetSaveLimit(int value) { m_saveLimit = value; }
    int LoadLimit() const { return m_loadLimit; }
    void SetLoadLimit(int value) { m_loadLimit = value; }
    // False when the last save, resp. load, left records behind at its limit (the older
    // generation's record copy: when it reached its limit), and before the first one.
    bool SavedCompletely() const { return m_savedCompletely; }
    bool LoadedCompletely() const { return m_loadedCompletely; }
    int SavedCount() const { return m_savedCount; }
    int LoadedCount() const { return m_loadedCount; }
    TdmqSaveLoadEvent OnSave;
    TdmqSaveLoadEvent OnLoad;
    TdmqSaveLoadRecordEvent OnSaveRecord;
    TdmqSaveLoadRecordEvent OnLoadRecord;
    TdmqSaveLoadFieldEvent OnSaveField;
    TdmqSaveLoadFieldEvent OnLoadField;

    // Copying through the generic dataset interface, so that the other side need not be a
    // table of this engine. Values go across in their native form where both fields have the
    // same type and size. Without cfSkipFailures the first failing field or post ends the copy:
    // the pending record is cancelled, the records copied so far stay and the table's settings
    // are given back; the failure propagates.
    //
    // CopyDataSetRecords and SaveToDataSet: at the end of the class.
    //
    // Fills the table from source: emptied first, kept with cfAppend, redefined with
    // cfCopyDefs. Raises "Cannot both append and copy structure." before anything changes.
    // Source goes back to the record it was on.
    virtual void LoadFromDataSet(db::TDataSet* source, TdmqCopyFlags flags);
    // Finds each of the table's records in dest by keyFields (its Locate): a found one is edited
    // with ufEditFound, a missing one appended with ufAppendMissing.
    virtual void UpdateDataSetByKeys(db::TDataSet* dest, const std::string& keyFields,
                                     TdmqUpdateFlags flags);
    virtual void UpdateDataSetByKeys(db::TDataSet* dest, const std::string& keyFields);
    // The record loop behind UpdateDataSetByKeys; returns the number of records posted in dest.
    int UpdateRecordsByKeys(db::TDataSet* dest, TdmqUpdateFlags flags,
                            const std::string& keyFields);
    // Display and edit properties; a group of a field class applies when both fields are of
    // it. Then OnSetupFieldProperties fires.
    void CopyFieldProperties(const db::TField* sourceField, db::TField* destField);
    // For every field of this table whose name source has.
    void CopyAllFieldProperties(const db::TDataSet& source);
    TdmqSetupFieldPropertiesEvent OnSetupFieldProperties;

    // Assigning a handler makes this table its DataSet; the previous handler, and the table the
    // new one served before, let go of it. The table does not own the handler.
    TdmqCustomDeltaHandler* DeltaHandler() const { return m_deltaHandler; }
    void SetDeltaHandler(TdmqCustomDeltaHandler* value);

protected:
    db::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
    db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
    int GetRecordSize() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return m_cursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { SetCursorBeforeFirst(); }
    void InternalLast() override { SetCursorAfterLast(); }
    void InternalSetToRecord(db::TRecordBuffer buffer) override;
    void InternalInitRecord(db::TRecordBuffer buffer) override;
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
    void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag) override;
    // A buffer that shows a stored record names it by its header; the reference kept in the
    // buffer's bookmark slot serves a buffer not stored yet (an insert keeps the record it
    // began on).
    void GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data) override;
    void SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data) override;
    // Raises EMemTableError "Bookmark -200 not found." for an empty or malformed bookmark; a
    // stale one, or one the current index does not show, keeps the current record current.
    void InternalGotoBookmark(const db::TBookmark& bookmark) override;
    bool GetCanModify() override { return !m_readOnly; }
    int GetRecordCount() override;
    bool GetIsIndexField(const db::TField& field) override;
    void SetFiltered(bool value) override;
    void SetFilterText(const std::string& text) override;
    db::TDataSource* GetDataSource() override { return MasterSource(); }
    bool FindRecord(bool restart, bool goForward) override;
    // Drops the active buffer's own value of a blob field, so that it shows its stored record's
    // value again; a buffer in edit or insert state keeps what was written into it.
    void CloseBlob(db::TField& field) override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoOnNewRecord() override;
    void DoBeforePost() override;
    // A post or an added record happens wholly or not at all: when a unique index of any open
    // table of the store refuses it (EMemTableDupKey) or an index fails to take it in, the store
    // and every index are left as they were, the error propagates and the table keeps its
    // state and buffer.
    void InternalPost() override;
    bool PostedBufferIsCurrent() override;
    // Stores a complete buffer as a new record without the insert state: at the end of the
    // row order with append, else in place of the current record. The caller keeps buffer.
    virtual void InternalAddRecord(db::TRecordBuffer buffer, bool append);
    void InternalDelete() override;
    void InternalCancel() override {}
    void DoBeforeInsert() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;
    int GetRecNo() override;
    void SetRecNoValue(int value) override;
    bool IsSequenced() override { return !Filtered(); }
    // The same size changes nothing; 0 and -1 end block reading and re-read the buffers.
    void SetBlockReadSize(int value) override;

    virtual void SetCursorBeforeFirst() { m_cursorPosition = -1; }
    virtual void SetCursorAfterLast();
    virtual bool StepToNextVisible(bool force);
    virtual bool StepToPriorVisible(bool force);
    virtual void MasterChanged();
    virtual void MasterDisabled();
    // Compiles Filter with FilterOptions; a compile error propagates and leaves the filter
    // failed, so that a filtered table shows no record until the next compile.
    virtual void CompileFilter();
    virtual void ReleaseFilter();
    virtual bool FilterCompiled() const;

    void ClearTableView() override;
    void RefreshIndexesAll() override;
    void MarkIndexesUnsorted() override;
    void ReflectChange(int kind, int position, TdmqRecord* newValues,
                       TdmqRecord* storeRecord) override;
    void StoreReleased() override;

private:
    friend class TdmqIndex;
    friend class TdmqIndexes;
    friend class TdmqCustomStreamFormat;
    friend class TdmqBlobStream;
    friend class TdmqCustomBinaryStreamFormat;
    friend class TdmqCustomDeltaHandler;
    void TakeOwnStore();
    // Runs OnSave, opens dest when closed and runs write with both tables' controls disabled;
    // afterwards dest is on its first record and closed again if it was, also after a failure.
    void WriteIntoDataSet(db::TDataSet& dest, const std::function<void()>& write);
    // The table open, in browse state, on its first record.
    void OpenAtFirst();
    // CopyDataSetRecords of either generation.
    int CopyRecords(db::TDataSet* source, db::TDataSet* dest, int limit, bool skipFailures,
                    bool wideAsUTF8);
    void RebuildMasterFieldList();
    void RebuildDetailFieldList();
    bool MatchesMasterKey(TdmqRecord* record);
    const TdmqFieldList& KeyFields() const;
    // CompileFilter; on a failure the record checks and the cursor follow the failed filter
    // before the error propagates.
    void CompileFilterOrHide();
    // After a change of Filtered or Filter that hides or shows records: the first record.
    void ShowFilterChange();
    // Whether records are tested one by one: NeedsRecordChecks, or in the older generation the
    // condition computed now.
    bool RecordChecksNeeded();
    // NeedsRecordChecks follows a change of what it depends on; the older generation has
    // nothing to follow.
    void FollowRecordChecks();
    // The condition, under the store lock.
    bool ComputeRecordChecks();
    // Follows a change of the row order's records (ReflectChange).
    void ReflectLocateCache(int kind, TdmqRecord* record);
    // The position, or -1, when the row-order accelerator can answer the scan; nothing when
    // it cannot.
    bool LocateByCache(const TdmqFieldList& keyList, const TdmqRecord* key, int& position);
    // ActiveRecordOfState with the store lock already held.
    TdmqRecord* RecordOfState();
    // What a fetch writes into buffer after source's values (ReadRecordInto): the cursor's
    // position, the record's flags but the store's ownership, the bookmark flag of a current
    // record.
    void MarkFetchedAtCursor(const TdmqRecord& source, db::TRecordBuffer buffer);
    // Whether GetFieldText can show field: a String, FixedChar or blob field of this table not
    // being validated.
    bool FieldTextReadable(const db::TField& field) const;
    // GetFieldText of such a field in record.
    bool StoredFieldText(const TdmqRecord& record, const db::TField& field,
                         std::string_view& text) const;
    // Whether every Next from the current record could go unseen (ScanForward).
    bool StepsAreQuiet() const;
    // The store record the active buffer shows, at CursorPosition when the cursor is on it
    // (position then CursorPosition, else -1). Raises EMemTableInvalidRecord when it is gone.
    TdmqRecord& PostedStoreRecord(const TdmqRecord& buffer, int& position);
    // CheckUnique of every open table of the store.
    void CheckUniqueInStore(const TdmqRecord* newValues, const TdmqRecord* replaced);
    // Stores a copy of values as a new record and broadcasts it; takes it back on failure.
    TdmqRecord* StoreNewRecord(const TdmqRecord& values, int position);
    // Whether a copy from source may store its records directly: nothing of this table would
    // see the records on their way in (events, validation, defaults, master values, controls),
    // and every value can travel as it is stored.
    bool CanStoreCopies(const db::TDataSet& source, const std::vector<TdmqFieldCopy>& map) const;
    // The record loop of CopyDataSetRecords for such a copy: source's visible records from its
    // current one, read from its store.
    int CopyStoreRecords(TdmqCustomMemTable& source, const std::vector<TdmqFieldCopy>& map,
                         std::vector<std::uint8_t>& scratch, int limit, bool skipFailures,
                         int total);
    // Stores a copy of from, a record of source's store, as an append and a post would, and
    // gives its slot; false when the store refused it and skipFailures let the copy go on.
    // With wholeRecord both stores lay out the mapped fields alike, so the record is copied as
    // it is.
    bool StoreCopyOf(TdmqCustomMemTable& source, const TdmqRecord& from,
                     const std::vector<TdmqFieldCopy>& map, std::vector<std::uint8_t>& scratch,
                     bool skipFailures, bool wholeRecord, std::int32_t& slot);
    // After records were stored directly: the view follows as after their last post.
    void ShowStoredCopies(std::int32_t lastSlot);

    std::unique_ptr<TdmqCommon> m_ownStore;
    TdmqCommon* m_store = nullptr;
    std::unique_ptr<TdmqIndexes> m_indexes;
    TdmqIndex* m_currentIndex = nullptr;
    TdmqIndex* m_defaultSortIndex = nullptr;
    TdmqFieldList m_indexFieldList;
    TdmqFieldList m_masterFieldList;
    TdmqFieldList m_detailFieldList;
    db::TIndexDefs m_indexDefs{this};
    db::TMasterDataLink m_masterLink;
    std::string m_detailFields;
    std::string m_indexName;
    std::string m_indexFieldNames;
    TdmqCustomMemTable* m_attachedTo = nullptr;
    bool m_cursorOpen = false;
    int m_cursorPosition = -1;
    int m_repositionTarget = -1;
    // The record the last post stored from the active buffer, until PostedBufferIsCurrent.
    TdmqRecord* m_postedFromBuffer = nullptr;
    db::TField* m_autoIncField = nullptr;
    TdmqRecord* m_masterKeyRecord = nullptr;
    TdmqRecord* m_recordOverride = nullptr;
    bool m_ignoreReadOnly = false;
    bool m_suppressAutoInc = false;
    bool m_beforeCloseDone = false;
    bool m_readOnly = false;
    bool m_enableIndexes = true;
    bool m_recalcOnIndex = false;
    bool m_recalcOnFetch = true;
    bool m_masterDetailEnabled = true;
    bool m_attachedAutoRefresh = true;
    int m_insertPosition = -1;
    // Filter field access that reads integer data fields kept in line straight from the record
    // under test, and every other field through the field objects.
    class RecordFilterAccess : public TdmqDataSetFilterAccess
    {
    public:
        explicit RecordFilterAccess(TdmqCustomMemTable& table)
            : TdmqDataSetFilterAccess(table), m_table(table)
        {}
        bool FilterFieldInteger(int handle, std::int32_t& value) override;

    private:
        TdmqCustomMemTable& m_table;
    };
    RecordFilterAccess m_filterAccess{*this};
    TdmqFilterTree m_filterTree;
    TdmqProgressCodes m_progressFlags =
        ProgressBit(mtpcLoad) | ProgressBit(mtpcSave) | ProgressBit(mtpcCopy);
    // Blob streams hold it weakly: a stream that outlives its table puts nothing back.
    std::shared_ptr<const bool> m_blobStreamAnchor = std::make_shared<const bool>(true);
    struct LocateCacheDeleter
    {
        void operator()(TdmqLocateCache* cache) const;
    };
    std::unique_ptr<TdmqLocateCache, LocateCacheDeleter> m_locateCache;
    TdmqCustomStreamFormat* m_defaultFormat = nullptr;
    TdmqCustomStreamFormat* m_persistentFormat = nullptr;
    bool m_persistent = false;
    std::string m_persistentFile;
    bool m_persistentBackup = false;
    std::string m_persistentBackupExt;
    // Set after SavePersistentFile, cleared by every open: one save per open.
    bool m_persistentSaved = false;
    bool m_inAfterOpen = false;
    bool m_autoReposition = false;
    int m_saveLimit = -1;
    int m_loadLimit = -1;
    bool m_savedCompletely = false;
    bool m_loadedCompletely = false;
    int m_savedCount = -1;
    int m_loadedCount = -1;
    TdmqCustomDeltaHandler* m_deltaHandler = nullptr;

    // Where the generations' declarations differ (last in the class: the formatter takes an
    // inline definition after a preprocessor line for one outside the class).
public:
    // Appends Source's records from its current one to its end (at most limit when positive)
    // to Dest, and returns how many were posted. Nothing when either is none or both are one.
    // The older generation skips no failure, converts no WideString and counts every record
    // it appends, posted or cancelled.
#if DMQ_OLDER_GENERATION
    virtual int CopyDataSetRecords(db::TDataSet* source, db::TDataSet* dest, int limit);
    // Appends the table's visible records to dest (which is not emptied).
    virtual void SaveToDataSet(db::TDataSet* dest);
#else
    virtual int CopyDataSetRecords(db::TDataSet* source, db::TDataSet* dest, int limit,
                                   bool skipFailures, bool wideAsUTF8);
    // Appends the table's visible records to dest (which is not emptied).
    virtual void SaveToDataSet(db::TDataSet* dest, TdmqCopyFlags flags);

    // What the older generation does not offer. It keeps no NeedsRecordChecks flag (it computes
    // the condition at every use), adds no index beside those of IndexDefs, and has no
    // SortByFields.
    bool NeedsRecordChecks() const;
    virtual void UpdateNeedsRecordChecks();
    bool AutoAddIndexes() const;
    void SetAutoAddIndexes(bool value);
    TdmqIndex& AddTableIndex(const std::string& name, const std::string& fields,
                             db::TIndexOptions options);
    TdmqIndex& AddTableIndexForStatuses(const std::string& name, const std::string& fields,
                                        db::TIndexOptions options, TdmqUpdateStatusSet statuses);
    void DeleteTableIndex(const std::string& name);
    // Orders the table by fieldNames with options through the index "__MT__DEFSORT", which
    // replaces the previous one; an empty text frees it and returns to the row order. Nothing
    // on a closed table.
    void SortByFields(const std::string& fieldNames, TdmqMemTableCompareOptions options);

protected:
    void SetOnFilterRecord(TFilterRecordEvent handler) override;
    void CallOnFilterRecord(db::TDataSet& dataSet, bool& accept);

private:
    void SortIndexEntries(TdmqIndex& index);

    bool m_needsRecordChecks = false;
    bool m_autoAddIndexes = false;
#endif
};

#if !DMQ_OLDER_GENERATION
inline bool TdmqCustomMemTable::NeedsRecordChecks() const
{
    return m_needsRecordChecks;
}

inline bool TdmqCustomMemTable::AutoAddIndexes() const
{
    return m_autoAddIndexes;
}

inline void TdmqCustomMemTable::SetAutoAddIndexes(bool value)
{
    m_autoAddIndexes = value;
}
#endif

inline bool TdmqCustomMemTable::RecordChecksNeeded()
{
#if DMQ_OLDER_GENERATION
    return ComputeRecordChecks();
#else
    return m_needsRecordChecks;
#endif
}

inline void TdmqCustomMemTable::FollowRecordChecks()
{
#if !DMQ_OLDER_GENERATION
    UpdateNeedsRecordChecks();
#endif
}

// The table the application uses; its destructor closes it.
class TdmqMemTable : public TdmqCustomMemTable
{
public:
    TdmqMemTable() = default;
    ~TdmqMemTable() override;
};

using TdmqDeltaHandlerGetValue = std::function<void(TdmqCustomDeltaHandler& deltaHandler,
                                                    db::TField& field, db::Variant& value)>;

// Walks every record of a table's store and hands each to the operation of its change status;
// a descendant supplies the work (applying the changes elsewhere, say). Set through the table's
// DeltaHandler; each knows the other until either goes away.
class TdmqCustomDeltaHandler
{
public:
    TdmqCustomDeltaHandler() = default;
    TdmqCustomDeltaHandler(const TdmqCustomDeltaHandler&) = delete;
    TdmqCustomDeltaHandler& operator=(const TdmqCustomDeltaHandler&) = delete;
    // The table it served forgets it.
    virtual ~TdmqCustomDeltaHandler();

    // Kept for descendants; the engine never fires it.
    TdmqDeltaHandlerGetValue OnGetValue;
    TdmqCustomMemTable* DataSet() const { return m_dataSet; }
    // During a walk: the store record handed to the operations, and its oldest version (the
    // record itself when it has none). Valid only inside an operation.
    TdmqRecord* CurrentRecord() const { return m_currentRecord; }
    TdmqRecord* OldestVersion() const { return m_oldestVersion; }

    // Called with retry false; setting it true calls the operation of status (which the
    // operation may change) again for the same record. The base does nothing.
    virtual void HandleInsertedRecord(bool&, db::TUpdateStatus&) {}
    virtual void HandleDeletedRecord(bool&, db::TUpdateStatus&) {}
    virtual void HandleModifiedRecord(bool&, db::TUpdateStatus&) {}
    virtual void HandleUnmodifiedRecord(bool&, db::TUpdateStatus&) {}
    // Every occupied slot of the store, in slot order, under the store lock and with the
    // table's AttachedAutoRefresh off; a record inserted and then changed counts as inserted,
    // one inserted and deleted again as unchanged. Records appended meanwhile are not visited;
    // a record that leaves its slot is not handed on again. On every way out the lock is left,
    // AttachedAutoRefresh given back and, when on, every table of the store refreshed; a
    // handler's failure then propagates. Raises "Delta handler is not assigned to any
    // memorytables." without a table.
    virtual void WalkChangedRecords();
    // A component goes away: the handler forgets it when it is its table.
    virtual void Notification(const TdmqCustomMemTable& removed);

private:
    friend class TdmqCustomMemTable;
    TdmqCustomMemTable* m_dataSet = nullptr;
    TdmqRecord* m_currentRecord = nullptr;
    TdmqRecord* m_oldestVersion = nullptr;
};

// A blob field's value as a memory stream. It copies the value out of the record that field
// access uses when it is made (ActiveRecordOfState); in a writing mode a change goes back into
// that record, never into the store (a post carries it there, a cancel drops it), by Commit or
// when the stream is freed. It goes back only while the table still shows that record in the
// same edit: after the edit ended, the table closed or went away, the store was emptied or the
// record left it, the change is dropped.
class TdmqBlobStream : public platform::TMemoryStream
{
public:
    // Reads the value (through OnDecompressBlobStream when assigned); bmWrite starts empty and
    // makes the field null in the record. Raises db::EInvalidCast unless field is a blob field
    // of table; for a writing mode the framework's "Field %s is read only" (unless
    // IgnoreReadOnly) and "Dataset is not in edit mode."; EMemTableInvalidRecord when the record
    // shown has left the store.
    TdmqBlobStream(TdmqCustomMemTable& table, db::TField& field, db::TBlobStreamMode mode);
    TdmqBlobStream(const TdmqBlobStream&) = delete;
    TdmqBlobStream& operator=(const TdmqBlobStream&) = delete;
    // Commits a pending change; a failure goes to the application's exception handler.
    ~TdmqBlobStream() override;

    // In a writing mode, writing and resizing mark the stream modified.
    std::size_t Write(const void* buffer, std::size_t count) override;
    void SetSize(std::int64_t size) override;

    // Puts a pending change back (through OnCompressBlobStream when assigned; no bytes make the
    // field null) and signals the field change to the table. Returns false when nothing was
    // pending or the change was dropped. Raises what compression, allocation and the change
    // handlers raise; after a failed compression the record holds no value of its own for the
    // field, so it shows its posted value again.
    bool Commit();
    bool Modified() const { return m_modified; }
    db::TBlobStreamMode Mode() const { return m_mode; }

private:
    // The work record when the put-back may go ahead, else none.
    TdmqRecord* WorkRecordIfCurrent() const;
    void PutBack(TdmqRecord& record);

    std::weak_ptr<const bool> m_tableAlive;
    TdmqCustomMemTable* m_table;
    db::TField* m_field;
    db::TBlobStreamMode m_mode;
    bool m_modified = false;
    // What the stream was made over; compared, and followed only once the table is known to
    // show it still.
    TdmqRecord* m_workRecord = nullptr;
    std::int32_t m_storeSlot = -1;
    std::uint32_t m_recordSerial = 0;
    std::uint32_t m_dataGeneration = 0;
    std::uint64_t m_stateChangeCount = 0;
};

} // namespace DMQ_NAMESPACE
