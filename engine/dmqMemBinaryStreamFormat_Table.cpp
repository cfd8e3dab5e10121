/*
 * Saves the records of a memory table to a binary stream and loads them back, with the way each
 * column is handled settled before the first record. A save goes through BeforeSave, SaveDef,
 * SaveData and AfterSave: the first makes the writer the others use, SaveDef gathers the types
 * SaveData writes as a header, and AfterSave flushes. A load goes through BeforeLoad, LoadDef,
 * LoadData and AfterLoad around one reader. LoadData gets each record either from InPlaceLoad,
 * which reads straight into store records, or from DecodeRecord followed by BuildRecord, and owns
 * it until AppendRecord succeeds. In both directions the table's RecordOverride names the record
 * at hand, and AfterSave and AfterLoad clear it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/DateTime.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

namespace {

// Copies instead of casting the pointer, because a value starts one flag byte after its field's
// offset and so may not be aligned for T.
template <typename T>
T readNative(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Frees a record that never reached the store, with the older versions chained to it.
void freeChain(TdmqCommon& store, TdmqRecord* record)
{
    while (record != nullptr) {
        // The link to the older version has to be read before the record is freed, as it can't be
        // asked for afterwards.
        TdmqRecord* prior = store.PriorVersionOf(record);
        store.FreeRecord(record, false);
        record = prior;
    }
}

// Types whose loaded text is cut to the field's capacity, one byte of which is kept for the
// terminator. Wide strings and blobs are not among them and are stored in other ways.
bool isCutText(db::TFieldType type)
{
    return type == db::ftString || type == db::ftFixedChar || type == db::ftGuid;
}

// A value in the field's native form, written through scratch: the store reads the field's whole
// capacity from it.
class NativeValue
{
public:
    // Works in the caller's scratch vector and keeps a pointer into it, so the vector must not be
    // resized while this object is in use.
    NativeValue(std::vector<std::uint8_t>& scratch, TdmqCustomMemTable& table, TdmqRecord& record,
                db::TField& field)
        : m_table(table), m_record(record), m_field(field),
          m_capacity(static_cast<std::size_t>(FieldDataSize(field.DataType(), field.Size())))
    {
        // The 8 spare bytes let Put copy any of the number types even when the field's capacity is
        // smaller: a capacity of 2 gives at least 10 bytes. The vector only grows, so one scratch
        // serves fields of all sizes.
        if (scratch.size() < m_capacity + 8) {
            scratch.resize(m_capacity + 8);
        }
        m_native = scratch.data();
    }

    template <typename T>
    void Put(const T& value) const
    {
        std::memcpy(m_native, &value, sizeof value);
        Store();
    }

    // SmallInt and Word out of their range go to the field's setter, which refuses them with
    // its range error; an AutoInc raises the store's running maximum.
    void PutInteger(std::int32_t value) const
    {
        const db::TFieldType type = m_field.DataType();
        if (type == db::ftSmallint || type == db::ftWord) {
            const bool fits = type == db::ftSmallint ? value >= -32768 && value <= 32767
                                                     : value >= 0 && value <= 65535;
            if (!fits) {
                m_field.SetAsInteger(value);
                return;
            }
            // A Word above 32767 keeps its bits through the cast: 40000 becomes -25536, which is
            // the same two bytes, and WriteVersion reads them back as an unsigned 40000.
            Put(static_cast<std::int16_t>(value));
            return;
        }
        Put(value);
        TdmqCommon& store = m_table.Store();
        // Done after the value is stored, so a store that throws leaves the running maximum as it
        // was.
        if (type == db::ftAutoInc && value > store.AutoIncRunningMax()) {
            store.SetAutoIncRunningMax(value);
        }
    }

    void PutText(std::string_view text) const
    {
        // The capacity counts the terminator. With a capacity of 21, a text of 30 bytes is cut to
        // 20 and the zero goes to index 20.
        const std::size_t length = std::min(text.size(), m_capacity - 1);
        std::memcpy(m_native, text.data(), length);
        m_native[length] = 0;
        Store();
    }

private:
    void Store() const { m_table.Store().SetRecordFieldData(m_record, m_field, m_native, m_table); }

    TdmqCustomMemTable& m_table;
    TdmqRecord& m_record;
    db::TField& m_field;
    std::size_t m_capacity;
    // Points into the scratch vector given to the constructor, which keeps the ownership.
    std::uint8_t* m_native;
};

} // namespace

// How a load stores the decoded values of a column. Fixed: a number of a field kept in line;
// Text: a cut text of a field kept by reference or out of line uncompressed; Blob: a blob
// value; Native: any other natively decoded value, through the store's field writer; Variant:
// a value ReadFieldValue gives.
enum class TdmqLoadKind : std::uint8_t
{
    // A column that no field of the table takes: its value is read past and dropped.
    Skip,
    Fixed,
    Text,
    Blob,
    Native,
    Variant
};

// Where the values of one stream column go. Entry i belongs to column i of the load, and
// BuildRecord relies on that to pair targets with decoded values. Field is null exactly when Kind
// is Skip.
struct TdmqLoadTarget
{
    db::TField* Field = nullptr;
    TdmqLoadKind Kind = TdmqLoadKind::Skip;
    db::TFieldType DataType = db::ftUnknown;
    // Of the field's flag byte in the data area.
    int Offset = 0;
    // The field's data size, with the terminator for a text. It stays 0 for Blob and Variant
    // targets and for a field outside the store's layout, so only the Fixed and Text paths may
    // rely on it.
    std::size_t Capacity = 0;
    // An empty text is kept without a buffer.
    bool ByReference = false;
};

namespace {

// Bytes of the number types that loads and saves copy straight between record and stream; 0 for
// the others.
std::size_t inLineSize(db::TFieldType type)
{
    // These sizes have to match the types the loads and saves copy with: a Boolean is a 16-bit
    // number in the record, and a DateTime is a double counting milliseconds.
    switch (type) {
    case db::ftSmallint:
    case db::ftWord:
    case db::ftBoolean:
        return 2;
    case db::ftInteger:
    case db::ftAutoInc:
        return 4;
    case db::ftFloat:
    case db::ftLargeint:
    case db::ftDateTime:
        return 8;
    default:
        return 0;
    }
}

// Chooses the load path of each column from the field's type and from how the store keeps it. The
// targets hold pointers to the table's fields, so they serve only as long as those fields exist.
std::vector<TdmqLoadTarget> makeLoadTargets(TdmqCustomMemTable& table,
                                            std::span<const TdmqLoadColumn> columns)
{
    TdmqCommon& store = table.Store();
    std::vector<TdmqLoadTarget> targets(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        TdmqLoadTarget& target = targets[i];
        // A stream column without a field keeps the default Skip. It still needs its entry, so
        // that the indexes of targets and columns stay in step.
        if (columns[i].Field < 0) {
            continue;
        }
        db::TField& field = table.Fields()[columns[i].Field];
        const db::TFieldType type = field.DataType();
        target.Field = &field;
        target.DataType = type;
        if (!DecodesNatively(type)) {
            target.Kind = TdmqLoadKind::Variant;
            continue;
        }
        if (db::IsBlobType(type)) {
            target.Kind = TdmqLoadKind::Blob;
            continue;
        }
        // The fallback for natively decoded values: it stays unless the tests below prove that a
        // shorter path fits the field's storage.
        target.Kind = TdmqLoadKind::Native;
        // Field numbers start at 1 and storage flags at 0, so number 1 asks for flags 0. A field
        // outside the layout has no flags to ask for and stays Native.
        if (field.FieldNo() < 1 || field.FieldNo() > store.LayoutFieldCount()) {
            continue;
        }
        const std::uint8_t flags = store.FieldStorageFlags(field.FieldNo() - 1);
        target.Offset = store.FieldDataOffset(field);
        target.Capacity = static_cast<std::size_t>(FieldDataSize(type, field.Size()));
        target.ByReference = (flags & sfByReference) != 0;
        // A straight copy needs a value kept in line with no storage flag at all, and a data size
        // equal to the bytes copied. A Float with flags 0 has 8 on both sides and becomes Fixed;
        // with any flag set it stays Native and goes through the store's writer.
        if (flags == 0 && inLineSize(type) != 0 && inLineSize(type) == target.Capacity) {
            target.Kind = TdmqLoadKind::Fixed;
        } else if (isCutText(type) && target.Capacity > 0 &&
                   (flags == sfByReference || flags == sfOutOfLine)) {
            // Only these two exact flag values qualify. A text kept in line, or with a further
            // flag beside them, stays Native.
            target.Kind = TdmqLoadKind::Text;
        }
    }
    return targets;
}

// Reads each record straight into store records, for loads whose loaded columns are all Fixed,
// Text or Blob and which no OnLoadField handler watches: the same bytes read, values stored,
// failures and auto-increment maximum as DecodeRecord and BuildRecord give. As there every
// value of a record is read before the first is stored, a value its field's setter refuses is
// refused, and the maximum raised, only once the record is read whole.
class InPlaceLoad
{
public:
    // The plan keeps the addresses of the entries in columns and targets, so both must outlive
    // this object and must not be reallocated. LoadData declares them ahead of it for that reason.
    InPlaceLoad(TdmqCustomMemTable& table, TdmqValueReader& reader, int version,
                std::span<const TdmqLoadColumn> columns, std::span<const TdmqLoadTarget> targets)
        : m_table(table), m_store(table.Store()), m_reader(reader), m_version(version)
    {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // One step for each stream column, Skip included, in stream order: ReadVersion walks
            // this list to know what comes next.
            m_plan.push_back({StepOf(targets[i]), &targets[i], &columns[i]});
        }
    }

    static bool Applies(const TdmqCustomMemTable& table, std::span<const TdmqLoadTarget> targets)
    {
        // The empty case needs its own test, because all_of is true for an empty range. A single
        // Native or Variant column sends the whole load the other way, since the choice is made
        // per load and not per column.
        if (table.OnLoadField || targets.empty()) {
            return false;
        }
        return std::all_of(targets.begin(), targets.end(), [](const TdmqLoadTarget& target) {
            return target.Kind == TdmqLoadKind::Skip || target.Kind == TdmqLoadKind::Fixed ||
                   target.Kind == TdmqLoadKind::Text || target.Kind == TdmqLoadKind::Blob;
        });
    }

    // The record with its older versions, made the table's RecordOverride; the caller owns it.
    TdmqRecord* ReadRecord()
    {
        // The object serves all records of a load, so what the last record left about refused and
        // auto-increment values is dropped first.
        m_refused = nullptr;
        m_autoIncSeen = false;
        TdmqRecord* newest = nullptr;
        try {
            // Streams below version 230 hold one version per record, with neither a list around it
            // nor a status in front, so the record keeps the status AllocateRecord gave it.
            if (m_version < 230) {
                newest = m_store.AllocateRecord();
                ReadVersion(*newest);
            } else {
                m_reader.ReadListBegin();
                TdmqRecord* last = nullptr;
                // The versions come newest first, each as a status followed by its values. The end
                // of the list is tested only after a version is read, so newest is set whenever
                // the loop ends normally.
                do {
                    const std::int32_t status = m_reader.ReadInteger();
                    // Statuses 0 to 3 are accepted. The test comes before the allocation, so a bad
                    // status leaves no unchained record behind.
                    if (status < 0 || status > 3) {
                        PropertyValueError();
                    }
                    TdmqRecord* record = m_store.AllocateRecord();
                    record->ChangeStatus = static_cast<std::uint8_t>(status);
                    if (last != nullptr) {
                        // Chained before its values are read, so that a failure inside ReadVersion
                        // finds it from newest and frees it with the others.
                        m_store.SetPriorVersion(last, record);
                    } else {
                        newest = record;
                    }
                    last = record;
                    ReadVersion(*record);
                } while (!m_reader.EndOfList());
                m_reader.ReadListEnd();
            }
        } catch (...) {
            // Covers a failure before the first allocation as well: newest is still null then and
            // freeChain does nothing.
            freeChain(m_store, newest);
            throw;
        }
        // Raised before the refused value is dealt with, because BuildRecord too would have stored
        // the values ahead of it. With an AutoInc of 12 in front of a refused SmallInt, the
        // maximum becomes 12 although the record is freed.
        if (m_autoIncSeen && m_autoIncHigh > m_store.AutoIncRunningMax()) {
            m_store.SetAutoIncRunningMax(m_autoIncHigh);
        }
        if (m_refused != nullptr) {
            // The field's setter works on the overridden record, so the override has to name the
            // version that holds the value, which may be an older one.
            m_table.SetRecordOverride(m_refused);
            try {
                m_refusedField->SetAsInteger(m_refusedValue);
            } catch (...) {
                // The override goes before the chain is freed, so that the table is not left
                // pointing at a freed record.
                m_table.SetRecordOverride(nullptr);
                freeChain(m_store, newest);
                throw;
            }
        }
        // Set whether or not a value was refused, so that OnLoadRecord sees the newest version, as
        // it does after BuildRecord.
        m_table.SetRecordOverride(newest);
        return newest;
    }

private:
    // What a column's value is read as and where it goes, decided once for the whole load.
    enum class Step : std::uint8_t
    {
        Skip,
        Smallint,
        Word,
        Integer,
        AutoInc,
        Boolean,
        Float,
        Largeint,
        DateTime,
        Text,
        Blob,
        ByteBlob
    };
    // One entry of the plan. Both pointers lead into the vectors LoadData holds.
    struct PlannedColumn
    {
        Step How;
        const TdmqLoadTarget* Target;
        const TdmqLoadColumn* Column;
    };

    // Folds the kind of target and the field's type into one step, so that ReadVersion needs a
    // single switch for each value.
    static Step StepOf(const TdmqLoadTarget& target)
    {
        switch (target.Kind) {
        case TdmqLoadKind::Fixed:
            switch (target.DataType) {
            case db::ftSmallint:
                return Step::Smallint;
            case db::ftWord:
                return Step::Word;
            case db::ftInteger:
                return Step::Integer;
            case db::ftAutoInc:
                return Step::AutoInc;
            case db::ftBoolean:
                return Step::Boolean;
            case db::ftFloat:
                return Step::Float;
            case db::ftLargeint:
                return Step::Largeint;
            // Only DateTime is left here: Fixed is given just to types with a size in inLineSize,
            // and the others are named above.
            default:
                return Step::DateTime;
            }
        case TdmqLoadKind::Text:
            return Step::Text;
        case TdmqLoadKind::Blob:
            // The two kinds of blob differ only in the call that reads them; they are stored
            // alike.
            return IsStreamByteType(target.DataType) ? Step::ByteBlob : Step::Blob;
        default:
            return Step::Skip;
        }
    }

    // Reads one version's values into a freshly allocated record. A SmallInt or Word out of range
    // doesn't stop it: the rest of the version, and any older ones, are read first, and ReadRecord
    // raises the error afterwards.
    void ReadVersion(TdmqRecord& record)
    {
        // From version 249 on, an is-null flag stands before each value, also before those of
        // skipped columns. Older streams go straight to the value.
        const bool nullFlags = m_version >= 249;
        for (const PlannedColumn& column : m_plan) {
            if (nullFlags && m_reader.ReadBoolean()) {
                // A new record is null throughout.
                continue;
            }
            const TdmqLoadTarget& target = *column.Target;
            switch (column.How) {
            case Step::Smallint:
            case Step::Word: {
                const std::int32_t value = m_reader.ReadInteger();
                const bool fits = column.How == Step::Smallint ? value >= -32768 && value <= 32767
                                                               : value >= 0 && value <= 65535;
                // For a SmallInt column, 32767 is stored and 32768 is put aside; a Word column
                // takes both.
                if (fits) {
                    TdmqCommon::SetInLineValue(record, target.Offset,
                                               static_cast<std::int16_t>(value));
                } else if (m_refused == nullptr) {
                    // Only the first refused value is kept, as it is the one whose error
                    // BuildRecord would have raised. Later ones are read and dropped.
                    m_refused = &record;
                    m_refusedField = target.Field;
                    m_refusedValue = value;
                }
                break;
            }
            case Step::Integer:
                TdmqCommon::SetInLineValue(record, target.Offset, m_reader.ReadInteger());
                break;
            case Step::AutoInc: {
                const std::int32_t value = m_reader.ReadInteger();
                TdmqCommon::SetInLineValue(record, target.Offset, value);
                // Stored after a refused value, it would not have been stored.
                if (m_refused == nullptr && (!m_autoIncSeen || value > m_autoIncHigh)) {
                    m_autoIncSeen = true;
                    m_autoIncHigh = value;
                }
                break;
            }
            case Step::Boolean:
                // Stored as 1 or 0 in 16 bits, the form readNative expects when the value is saved
                // again.
                TdmqCommon::SetInLineValue(
                    record, target.Offset,
                    static_cast<std::uint16_t>(m_reader.ReadBoolean() ? 1 : 0));
                break;
            case Step::Float:
                TdmqCommon::SetInLineValue(record, target.Offset,
                                           ExtendedToDouble(m_reader.ReadFloat()));
                break;
            case Step::Largeint:
                TdmqCommon::SetInLineValue(record, target.Offset, ReadLargeIntValue(m_reader));
                break;
            case Step::DateTime: {
                platform::TTimeStamp stamp;
                // The value has to be read in any case to get past it. One that gives 0.0 is not
                // stored, so the field stays null.
                if (ReadDateTimeValue(m_reader, stamp) != 0.0) {
                    TdmqCommon::SetInLineValue(record, target.Offset,
                                               platform::TimeStampToMSecs(stamp));
                }
                break;
            }
            case Step::Text:
                ReadText(record, target, *column.Column);
                break;
            case Step::Blob:
            case Step::ByteBlob: {
                // The view is used up before the next read, which is handed the same m_scratch.
                const std::string_view bytes = column.How == Step::ByteBlob
                                                   ? m_reader.ReadByteStringView(m_scratch)
                                                   : m_reader.ReadStringView(m_scratch);
                // A blob of no bytes stays null, which is also what StoreDecodedValue makes of it.
                if (!bytes.empty()) {
                    m_store.SetOutOfLineValue(
                        record, *target.Field,
                        ValueBufferFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
                }
                break;
            }
            case Step::Skip:
                // There is no field to ask for a type here, so the column's own type tells how to
                // get past the value.
                SkipStreamValue(m_reader, column.Column->DataType);
                break;
            }
        }
    }

    // Cuts the text in two steps, first by the column's size and the field's capacity, then at a
    // zero byte. With a capacity of 11, ten bytes may stay; if they are "abc", a zero and six
    // more, "abc" is kept.
    void ReadText(TdmqRecord& record, const TdmqLoadTarget& target, const TdmqLoadColumn& column)
    {
        const std::string_view read = m_reader.ReadStringView(m_scratch);
        // As the store keeps a text: up to its first zero byte, within the field's capacity.
        std::string_view text = read.substr(
            0, std::min(KeptTextLength(read, column.DataType, column.Size), target.Capacity - 1));
        if (const void* zero = std::memchr(text.data(), 0, text.size())) {
            text = text.substr(
                0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
        }
        if (target.ByReference) {
            if (text.empty()) {
                // The flag byte alone marks an empty text as present, with no buffer behind it.
                // WriteVersion reads a missing buffer as an empty text, so the value doesn't turn
                // into null.
                record.DataArea()[target.Offset] = kValueFlag;
            } else {
                m_store.SetShortText(record, target.Offset, text);
            }
            return;
        }
        // One byte longer than the text, the same length StoreDecodedValue gives its buffer: "abc"
        // takes 4.
        TdmqValueBuffer* buffer = NewValueBuffer(static_cast<std::uint32_t>(text.size() + 1));
        if (!text.empty()) {
            std::memcpy(ValueBufferBytes(buffer), text.data(), text.size());
        }
        m_store.SetOutOfLineValue(record, *target.Field, buffer);
    }

    TdmqCustomMemTable& m_table;
    TdmqCommon& m_store;
    TdmqValueReader& m_reader;
    int m_version;
    std::vector<PlannedColumn> m_plan;
    // Shared by the text and blob reads of all records, so that it need not grow anew for each
    // value.
    std::string m_scratch;
    // The version holding the first value its field refuses, that field and the value.
    TdmqRecord* m_refused = nullptr;
    db::TField* m_refusedField = nullptr;
    std::int32_t m_refusedValue = 0;
    // The highest auto-increment value stored before it.
    bool m_autoIncSeen = false;
    // Means something only while m_autoIncSeen is true. The flag lets the first value of a record
    // count even when it is negative or lower than what the last record left here.
    std::int32_t m_autoIncHigh = 0;
};

} // namespace

TdmqCustomBinaryStreamFormat::~TdmqCustomBinaryStreamFormat() = default;

// The base class goes first and stands outside the try: a failure there passes straight on, while
// one in making the writer or writing the header also takes back the switches set for the save.
void TdmqCustomBinaryStreamFormat::BeforeSave(TdmqCustomMemTable& table)
{
    TdmqCustomStreamFormat::BeforeSave(table);
    try {
        m_writer = std::make_unique<TdmqValueWriter>(*WorkStream(), m_bufferSize);
        WriteStreamHeader(*m_writer);
    } catch (...) {
        m_writer.reset();
        UndoSaveSwitches(table);
        throw;
    }
}

// Field definitions are followed by index definitions, and both lists are written even when they
// are empty, because LoadDef reads both without asking whether they were wanted.
void TdmqCustomBinaryStreamFormat::SaveDef(TdmqCustomMemTable& table)
{
    std::vector<TdmqStreamFieldDef> fields;
    m_savedTypes.clear();
    for (const int i : m_saveMap) {
        // A negative entry is a column without a table field. SaveData leaves it out too, so
        // definitions, types and values stay in step.
        if (i < 0) {
            continue;
        }
        const db::TField& field = table.Fields()[i];
        // Gathered before the test below, since SaveData may need the types for its header even
        // when no definitions are saved.
        m_savedTypes.push_back(field.DataType());
        if ((sfDef & sfSaveDef) == 0) {
            continue;
        }
        TdmqStreamFieldDef def;
        def.Name = field.FieldName();
        def.DataType = field.DataType();
        def.Size = field.Size();
        def.DisplayName = field.DisplayName();
        def.EditMask = field.EditMask();
        // A negative width stands for none set, so the stream gets the default worked out from
        // type and size instead of the negative number.
        def.DisplayWidth = field.DisplayWidth() >= 0
                               ? field.DisplayWidth()
                               : DefaultDisplayWidth(field.DataType(), field.Size());
        def.Required = field.Required();
        def.ReadOnly = field.ReadOnly();
        // Without this option calculated and lookup fields are written as plain data fields, and
        // LoadDef creates them as such.
        def.Kind = (sfFieldKind & sfSaveFieldKind) != 0 ? field.FieldKind() : db::fkData;
        def.DefaultExpression = field.DefaultExpression();
        fields.push_back(std::move(def));
    }
    WriteFieldDefs(*m_writer, fields);
    std::vector<TdmqStreamIndexDef> indexes;
    if ((sfIndexDef & sfSaveIndexDef) != 0) {
        for (int i = 0; i < table.IndexDefs().Count(); ++i) {
            indexes.push_back(StreamIndexDefOf(table.IndexDefs()[i]));
        }
    }
    WriteIndexDefs(*m_writer, indexes);
}

// Writes the optional type header and then one list holding the accepted records. The order
// matches LoadData, which reads the header before it opens the list.
void TdmqCustomBinaryStreamFormat::SaveData(TdmqCustomMemTable& table)
{
    if (!kOlderGeneration && (sfDataTypeHeader & sfSaveDataTypeHeader) != 0) {
        WriteDataTypeHeader(*m_writer, m_savedTypes);
    }
    // Planned here and not in SaveDef, just before the records, from the store's layout as it now
    // stands.
    PlanSaveColumns(table);
    table.m_savedCompletely = true;
    table.m_savedCount = 0;
    m_writer->WriteListBegin();
    TdmqCommon& store = table.Store();
    // A feed outranks the index. With neither of them, the records go out in the order of the
    // store's slots.
    TdmqIndex* index = m_saveFeed == nullptr && (sfUsingIndex & sfSaveUsingIndex) != 0
                           ? table.CurrentIndex()
                           : nullptr;
    // Taken once and used as the bound of the loop and the base of the progress figure. For the
    // store it counts slots, some of which may hold no record.
    const int count = m_saveFeed != nullptr ? m_saveFeed->Count
                      : index != nullptr    ? index->Count()
                                            : store.SlotCount();
    for (int i = 0; i < count; ++i) {
        // A limit of 0 or less means no limit. The test comes before the entry is looked at, so a
        // limit of 10 reached with entries left marks the save as incomplete, even if all the rest
        // would have been filtered out.
        if (table.SaveLimit() > 0 && table.m_savedCount >= table.SaveLimit()) {
            table.m_savedCompletely = false;
            break;
        }
        // With 400 entries this reports 0, 25, 50 and 75 percent, at entries 0, 100, 200 and 300.
        if (i % 100 == 0) {
            table.ReportProgress(static_cast<int>(static_cast<double>(i) / count * 100), mtpcSave);
        }
        // A command run from the progress report may have deleted records meanwhile.
        if (index != nullptr && i >= index->Count()) {
            break;
        }
        TdmqRecord* record = m_saveFeed != nullptr ? m_saveFeed->Next()
                             : index != nullptr    ? index->Entry(i)
                                                   : store.SlotRecord(i);
        if (record == nullptr) {
            continue;
        }
        // Set before the calculated fields, the filter and the event, all of which have to see
        // this record and not the table's current one.
        table.SetRecordOverride(record);
        if (table.CalcFieldsSize() > 0) {
            // Calculated fields are filled first, because the filter or the event handler may read
            // them.
            table.GetCalcFields(reinterpret_cast<db::TRecordBuffer>(record));
        }
        if (!table.AcceptRecord(record, false)) {
            continue;
        }
        if (table.OnSaveRecord) {
            bool accept = true;
            table.OnSaveRecord(table, accept);
            if (!accept) {
                continue;
            }
        }
        // Without the data option only changes are saved: an unmodified record is left out, while
        // inserted, modified and deleted ones go on.
        if ((sfData & sfSaveData) == 0 && record->ChangeStatus == db::usUnmodified) {
            continue;
        }
        if ((sfDontFilterDeltas & sfSaveDontFilterDeltas) == 0 &&
            record->ChangeStatus == db::usDeleted) {
            // The oldest version tells how the record began. One inserted and then deleted amounts
            // to no change, so it is left out unless the option asks for such records.
            if (table.Store().OldestVersionOf(record)->ChangeStatus == db::usInserted) {
                continue;
            }
        }
        SaveRecord(table, record);
        // Counts records written, not entries visited, so filtered ones don't use up the save
        // limit.
        ++table.m_savedCount;
    }
    // Reached after a break at the limit as well, so a shortened save still has a closed list.
    m_writer->WriteListEnd();
}

namespace {

// TimeStampToDateTime(MSecsToTimeStamp(msecs)), the value a DateTime field shows, for whole
// milliseconds from day 1 to below day 2^22, where every floating step of those functions is
// exact. False for any other value: it takes their way, and their errors.
bool dateTimeFromMSecs(double msecs, double& value)
{
    constexpr std::int64_t msecsPerDay = 86400000;
    // Written as a negated test so that NaN, for which each comparison is false, is turned away
    // too. It also keeps the cast below within the range of a 64-bit integer.
    if (!(msecs >= msecsPerDay && msecs < static_cast<double>(msecsPerDay << 22))) {
        return false;
    }
    const auto whole = static_cast<std::int64_t>(msecs);
    // Turns away a value with a fraction of a millisecond: 86400000.5 casts to 86400000, which
    // differs from it.
    if (static_cast<double>(whole) != msecs) {
        return false;
    }
    const std::int64_t day = whole / msecsPerDay - db::kDateDelta;
    const double time = static_cast<double>(whole % msecsPerDay) / msecsPerDay;
    // In this date form the fraction counts away from zero on both sides. Six hours into day 2
    // gives 2 + 0.25 = 2.25, and six hours into day -2 gives -2 - 0.25 = -2.25.
    value = day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
    return true;
}

// A missing buffer counts as no bytes, so callers can write a value marked present without testing
// the pointer.
std::string_view bytesOf(const TdmqValueBuffer* value)
{
    return value == nullptr
               ? std::string_view()
               : std::string_view(reinterpret_cast<const char*>(ValueBufferBytes(value)),
                                  ValueBufferLength(value));
}

// A text of the record's bytes: up to its first zero byte, within limit bytes.
std::string_view textAt(const std::uint8_t* bytes, std::size_t limit)
{
    const auto* text = reinterpret_cast<const char*>(bytes);
    // The search is bounded, so a text that fills the whole limit without a zero byte is taken in
    // full and nothing after it is read.
    return std::string_view(text, strnlen(text, limit));
}

// Writes the items of a record straight into the writer's buffer through a cursor of its
// own, so that a number takes no call. Whatever may raise or write through the writer itself
// comes between Hand and Take, so that the bytes before a failure are written as the writer
// alone would have written them.
class RecordOutput
{
public:
    // An is-null flag and a Float.
    static constexpr std::size_t kItem = 12;

    // Claims room at once, so one item may be written before the first Reserve; WriteVersion uses
    // that for the status.
    explicit RecordOutput(TdmqValueWriter& writer) : m_writer(writer) { Take(); }

    // Room for one item of up to kItem bytes.
    void Reserve()
    {
        // Past m_limit fewer than 12 bytes are left. A flag of 1 byte and a Float of 11, its tag
        // and 10 bytes of number, need exactly 12, so one check covers both.
        if (m_next > m_limit) {
            Hand();
            Take();
        }
    }
    // Writes without checking for room, as Present, Integer and Float do; the caller must have
    // called Reserve for the item.
    void Tag(std::uint8_t tag) { *m_next++ = tag; }
    // The is-null flag of a value whose flag byte in the record is flag: whether it holds one.
    bool Present(std::uint8_t flag)
    {
        *m_next++ = flag != 0 ? vtFalse : vtTrue;
        return flag != 0;
    }
    void Integer(std::int32_t value) { m_next += EncodeInteger(value, m_next); }
    void Float(double value)
    {
        m_next[0] = vtExtended;
        EncodeExtended(ExtendedFromDouble(value), m_next + 1);
        m_next += 11;
    }
    // As TdmqValueWriter::WriteString; a text that does not fit the room left, or that is
    // written sanitised, goes through the writer.
    void Text(std::string_view text)
    {
        const std::size_t size = text.size();
        // Five bytes are allowed for the head. The sum m_limit + kItem is the end of the buffer,
        // so with 100 bytes left a text of 95 goes in directly and one of 96 goes through the
        // writer. The cursor may end beyond m_limit; the next Reserve sees to that.
        if (size + 5 <= static_cast<std::size_t>(m_limit + kItem - m_next)) {
            const std::uint8_t tag = TextTagOf(text);
            // Here the end-of-list tag means that the text can't be copied as it stands and has to
            // go through the writer.
            if (tag != vtEndOfList) {
                m_next += EncodeTextHead(tag, static_cast<std::uint32_t>(size), m_next);
                // An empty text may come without an address.
                if (size != 0) {
                    std::memcpy(m_next, text.data(), size);
                    m_next += size;
                }
                return;
            }
        }
        Hand().WriteString(text);
        Take();
    }
    // The writer, with everything written so far counted in.
    TdmqValueWriter& Hand()
    {
        // Until this call the writer doesn't know of the bytes written through the cursor. Using
        // the writer without it would lose them or put them in the wrong order.
        m_writer.Advance(m_next);
        return m_writer;
    }
    // Goes on after the writer was used.
    void Take()
    {
        // The old cursor is of no use once the writer has been used, so both pointers are taken
        // afresh. At least kItem bytes are free afterwards.
        m_next = m_writer.Claim(kItem);
        m_limit = m_writer.End() - kItem;
    }

private:
    TdmqValueWriter& m_writer;
    std::uint8_t* m_next = nullptr;
    // The last address with kItem bytes after it in the buffer.
    std::uint8_t* m_limit = nullptr;
};

} // namespace

// Makes one list for each record, its newest version first and the older ones after it.
// InPlaceLoad builds its chain in that order, so turning it round would make the oldest version
// the current one.
void TdmqCustomBinaryStreamFormat::SaveRecord(TdmqCustomMemTable& table, TdmqRecord* record)
{
    m_writer->WriteListBegin();
    WriteVersion(table, record, true);
    // Without this option the history is dropped and the list holds one version. Its status is
    // written all the same.
    if ((sfDeltas & sfSaveDeltas) != 0) {
        const TdmqCommon& store = table.Store();
        for (TdmqRecord* older = store.PriorVersionOf(record); older != nullptr;
             older = store.PriorVersionOf(older)) {
            WriteVersion(table, older, false);
        }
    }
    m_writer->WriteListEnd();
}

TdmqCustomBinaryStreamFormat::SaveColumn::Kind
TdmqCustomBinaryStreamFormat::InLineKindOf(db::TFieldType type)
{
    switch (type) {
    case db::ftSmallint:
        return SaveColumn::Smallint;
    case db::ftWord:
        return SaveColumn::Word;
    case db::ftBoolean:
        return SaveColumn::Boolean;
    case db::ftFloat:
        return SaveColumn::Float;
    case db::ftLargeint:
        return SaveColumn::Largeint;
    case db::ftDateTime:
        return SaveColumn::DateTime;
    // Integer and AutoInc end up here. PlanSaveColumns calls this only for types with a size in
    // inLineSize, and the others are named above.
    default:
        return SaveColumn::Integer;
    }
}

// Settles for each saved column how WriteVersion gets at its value, so that no field is asked
// about its type or storage for each record. It must run again whenever the save map or the
// table's layout changes.
void TdmqCustomBinaryStreamFormat::PlanSaveColumns(TdmqCustomMemTable& table)
{
    const TdmqCommon& store = table.Store();
    m_saveColumns.clear();
    for (std::size_t i = 0; i < m_saveMap.size(); ++i) {
        if (m_saveMap[i] < 0) {
            continue;
        }
        SaveColumn column;
        // The place in the save map, skipped entries counted: with a map of -1, 0, 1 the first
        // saved column has position 1. OnSaveField is given this number.
        column.Position = static_cast<int>(i);
        column.Field = &table.Fields()[m_saveMap[i]];
        const db::TField& field = *column.Field;
        const db::TFieldType type = field.DataType();
        column.DataType = type;
        column.Offset = store.FieldDataOffset(field);
        const int dataSize = FieldDataSize(type, field.Size());
        // The larger of the two sizes, so that the scratch buffer in WriteColumnThrough holds the
        // value whichever of them the store goes by.
        column.TextCapacity = static_cast<std::size_t>(std::max(dataSize, field.DataSize()));
        const bool text = db::IsNarrowTextType(type);
        if (db::IsBlobType(type)) {
            column.How = db::IsTextBlobType(type) ? SaveColumn::TextBlob : SaveColumn::ByteBlob;
        } else if (!text && inLineSize(type) == 0) {
            // A type that is neither narrow text, blob nor copied number has no direct form here
            // and is written from the field's variant.
            column.How = SaveColumn::ThroughField;
        } else if (field.FieldNo() < 1 || dataSize != field.DataSize()) {
            // With no field number, or two sizes that disagree, the bytes in the record can't be
            // taken as they lie, so the store is asked for a copy.
            column.How = SaveColumn::Copied;
        } else {
            const std::uint8_t flags = store.FieldStorageFlags(field.FieldNo() - 1);
            // Tests just these two flags, so a value with only other flags still counts as lying
            // in the record itself.
            if ((flags & (sfOutOfLine | sfByReference)) == 0) {
                column.How = text ? SaveColumn::InLineText : InLineKindOf(type);
            } else if (text && (flags & sfByReference) != 0) {
                column.How = SaveColumn::ReferencedText;
            } else {
                // What remains is a number kept outside the record, or a text kept out of line but
                // not by reference. The store brings it into plain form.
                column.How = SaveColumn::Copied;
            }
        }
        m_saveColumns.push_back(column);
    }
}

// Writes the status and then, for each column, an is-null flag and, if there is one, the value.
// The cursor is handed back before anything that may raise or use the writer itself.
void TdmqCustomBinaryStreamFormat::WriteVersion(TdmqCustomMemTable& table, TdmqRecord* version,
                                                bool newest)
{
    const TdmqCommon& store = table.Store();
    // The handler and the fields read through WriteColumnThrough have to see this version, which
    // may be an older one.
    table.SetRecordOverride(version);
    // Handlers are told of the newest version's fields only, as BuildRecord does with OnLoadField.
    const bool saveFieldEvent = newest && table.OnSaveField;
    const std::uint8_t* data = version->DataArea();
    RecordOutput out(*m_writer);
    out.Integer(version->ChangeStatus);
    for (const SaveColumn& column : m_saveColumns) {
        if (saveFieldEvent) {
            out.Hand();
            table.OnSaveField(table, column.Position, *column.Field);
            out.Take();
        }
        out.Reserve();
        const std::uint8_t* flag = data + column.Offset;
        // The value follows its flag byte directly. For blobs and referenced texts this address is
        // not used; their buffer is asked for instead.
        const std::uint8_t* native = flag + 1;
        switch (column.How) {
        case SaveColumn::Smallint:
            if (out.Present(flag[0])) {
                out.Integer(readNative<std::int16_t>(native));
            }
            break;
        case SaveColumn::Word:
            if (out.Present(flag[0])) {
                out.Integer(readNative<std::uint16_t>(native));
            }
            break;
        case SaveColumn::Integer:
            if (out.Present(flag[0])) {
                out.Integer(readNative<std::int32_t>(native));
            }
            break;
        case SaveColumn::Boolean:
            if (out.Present(flag[0])) {
                // A Boolean is nothing but its tag, so a False that is present takes two bytes:
                // the flag, then the value.
                out.Tag(readNative<std::uint16_t>(native) != 0 ? vtTrue : vtFalse);
            }
            break;
        case SaveColumn::Float:
            if (out.Present(flag[0])) {
                out.Float(readNative<double>(native));
            }
            break;
        case SaveColumn::Largeint:
            if (out.Present(flag[0])) {
                // A Largeint goes out in the form of a Float, here and in WriteColumnThrough
                // alike.
                out.Float(static_cast<double>(readNative<std::int64_t>(native)));
            }
            break;
        case SaveColumn::DateTime:
            if (out.Present(flag[0])) {
                const double msecs = readNative<double>(native);
                double value = 0;
                if (!dateTimeFromMSecs(msecs, value)) {
                    out.Hand();
                    value = platform::TimeStampToDateTime(platform::MSecsToTimeStamp(msecs));
                    out.Take();
                }
                out.Float(value);
            }
            break;
        case SaveColumn::InLineText:
            if (out.Present(flag[0])) {
                out.Text(textAt(native, column.TextCapacity));
            }
            break;
        case SaveColumn::ReferencedText:
            if (out.Present(flag[0])) {
                const TdmqValueBuffer* value = store.OwnValueBuffer(*version, column.Offset);
                // A present value without a buffer is an empty text, the form ReadText and
                // StoreDecodedValue leave behind. Otherwise the shorter of capacity and buffer
                // length bounds the search for the zero byte.
                out.Text(value == nullptr
                             ? std::string_view()
                             : textAt(ValueBufferBytes(value),
                                      std::min<std::size_t>(column.TextCapacity,
                                                            ValueBufferLength(value))));
            }
            break;
        case SaveColumn::TextBlob:
            if (out.Present(flag[0])) {
                out.Text(bytesOf(store.OutOfLineValue(*version, *column.Field)));
            }
            break;
        case SaveColumn::ByteBlob:
            if (out.Present(flag[0])) {
                const std::string_view bytes =
                    bytesOf(store.OutOfLineValue(*version, *column.Field));
                // Bytes that are all ASCII can go out as an ordinary text through the cursor; only
                // others need the writer's byte string.
                if (platform::isAscii(bytes)) {
                    out.Text(bytes);
                } else {
                    out.Hand().WriteByteString(bytes);
                    out.Take();
                }
            }
            break;
        case SaveColumn::Copied:
        case SaveColumn::ThroughField:
            out.Hand();
            WriteColumnThrough(table, *version, column);
            out.Take();
            break;
        }
    }
    // Counts in the bytes since the last hand-over. Without it the writer's next call, in
    // SaveRecord, would not follow on from them.
    out.Hand();
}

// Writes one column through the writer itself, so the caller must have handed the cursor over
// before and take it again after. Flag and value have the same form as in WriteVersion.
void TdmqCustomBinaryStreamFormat::WriteColumnThrough(TdmqCustomMemTable& table,
                                                      const TdmqRecord& version,
                                                      const SaveColumn& column)
{
    TdmqValueWriter& writer = *m_writer;
    db::TField& field = *column.Field;
    const db::TFieldType type = column.DataType;
    if (column.How == SaveColumn::ThroughField) {
        // The field reads from the table's RecordOverride, which WriteVersion has set to this
        // version.
        const db::Variant value = field.AsVariant();
        const bool isNull = value.IsNull() || value.IsEmpty();
        writer.WriteBoolean(isNull);
        if (!isNull) {
            WriteFieldValue(writer, type, value);
        }
        return;
    }
    const bool isNull = version.DataArea()[column.Offset] == 0;
    writer.WriteBoolean(isNull);
    if (isNull) {
        return;
    }
    // Grown when needed and kept for later columns and records, with the same 8 spare bytes
    // NativeValue allows.
    if (m_scratch.size() < column.TextCapacity + 8) {
        m_scratch.resize(column.TextCapacity + 8);
    }
    table.Store().GetRecordFieldData(version, field, m_scratch.data(), table);
    const std::uint8_t* native = m_scratch.data();
    switch (type) {
    case db::ftSmallint:
        writer.WriteInteger(readNative<std::int16_t>(native));
        break;
    case db::ftWord:
        writer.WriteInteger(readNative<std::uint16_t>(native));
        break;
    case db::ftInteger:
    case db::ftAutoInc:
        writer.WriteInteger(readNative<std::int32_t>(native));
        break;
    case db::ftBoolean:
        writer.WriteBoolean(readNative<std::uint16_t>(native) != 0);
        break;
    case db::ftFloat:
        writer.WriteFloat(readNative<double>(native));
        break;
    case db::ftLargeint:
        writer.WriteFloat(static_cast<double>(readNative<std::int64_t>(native)));
        break;
    case db::ftDateTime:
        // As the field reads its value.
        writer.WriteFloat(
            platform::TimeStampToDateTime(platform::MSecsToTimeStamp(readNative<double>(native))));
        break;
    // Only narrow texts are left: a Copied column is either one of the numbers above or a text.
    default:
        writer.WriteString(textAt(native, column.TextCapacity));
        break;
    }
}

// Flushes what the writer still holds. The writer and the override are let go whether or not that
// works, and only then is the outcome looked at: a failure takes back the switches and is raised
// again, and the base class's AfterSave runs only after success.
void TdmqCustomBinaryStreamFormat::AfterSave(TdmqCustomMemTable& table)
{
    std::exception_ptr failure;
    try {
        // There is no writer if BeforeSave failed, as it drops the writer before raising.
        if (m_writer) {
            m_writer->FlushBuffer();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    m_writer.reset();
    table.SetRecordOverride(nullptr);
    if (failure) {
        UndoSaveSwitches(table);
        std::rethrow_exception(failure);
    }
    TdmqCustomStreamFormat::AfterSave(table);
}

// Pairs by position and ignores the name: stream column 3 goes to table field 3, whatever either
// is called.
void TdmqCustomBinaryStreamFormat::MapStreamField(TdmqCustomMemTable&, const std::string&, bool,
                                                  int& fieldIndex, int column, int)
{
    fieldIndex = column;
}

void TdmqCustomBinaryStreamFormat::BeforeLoad(TdmqCustomMemTable& table)
{
    m_reader.reset();
    m_indexDefsLoaded = false;
    // Taken before the base class prepares the load and before LoadDef may close the table, so it
    // tells whether the table was open when the load began.
    m_keepRunningMax = table.Active();
    m_recordCounter = 0;
    // Stays empty unless LoadData reads the record list to its end.
    m_bytesAfterRecordList.reset();
    TdmqCustomStreamFormat::BeforeLoad(table);
    // Serves LoadData twice, for the progress figure and for guessing how many slots to reserve.
    m_sourceSize = WorkStream()->Size();
    m_reader = std::make_unique<TdmqValueReader>(*WorkStream(), m_bufferSize);
    // The version decides how the rest is read, such as whether null flags and version lists are
    // present, so the header comes before anything else.
    m_streamVersion = ReadStreamHeader(*m_reader);
}

// Both lists are read even when they are not wanted, because the records come after them. A
// failure while reading is held back until what was read so far has been applied, and then raised
// again.
void TdmqCustomBinaryStreamFormat::LoadDef(TdmqCustomMemTable& table)
{
    const bool loadDefs = (sfDef & sfLoadDef) != 0;
    // The older generation loads index definitions whenever it loads definitions.
    const bool loadIndexes = loadDefs && (kOlderGeneration || (sfIndexDef & sfLoadIndexDef) != 0);
    std::vector<TdmqStreamFieldDef> fields;
    std::exception_ptr failure;
    try {
        ReadFieldDefs(*m_reader, m_streamVersion, fields);
    } catch (...) {
        failure = std::current_exception();
    }
    if (loadDefs && !fields.empty()) {
        // The table gets a new structure, so the running maximum of its old records no longer
        // counts.
        m_keepRunningMax = false;
        // The table has to be closed while its definitions and fields are replaced; Open below
        // builds the new layout.
        table.Close();
        table.FieldDefs().Clear();
        table.ClearStructure();
        // Index definitions of the old fields would fail the open; the stream's own follow.
        if (loadIndexes && m_streamVersion >= 200) {
            table.IndexDefs().Clear();
        }
        for (const TdmqStreamFieldDef& def : fields) {
            table.FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required);
            auto field = std::make_unique<db::TField>(def.Name, def.DataType, def.Size, def.Kind);
            field->SetRequired(def.Required);
            field->SetDisplayLabel(def.DisplayName);
            field->SetEditMask(def.EditMask);
            field->SetReadOnly(def.ReadOnly);
            field->SetDisplayWidth(def.DisplayWidth);
            field->SetDefaultExpression(def.DefaultExpression);
            table.AddField(std::move(field));
        }
        table.Open();
    }
    if (failure) {
        // Raised only now, so the table is left open with the fields that could be read before the
        // failure.
        std::rethrow_exception(failure);
    }
    std::vector<TdmqStreamIndexDef> indexes;
    try {
        ReadIndexDefs(*m_reader, m_streamVersion, indexes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (loadIndexes && !indexes.empty()) {
        // Both the indexes built so far and their definitions go, so that the stream's list
        // doesn't mix with the table's own.
        table.ClearTableIndexes();
        table.IndexDefs().Clear();
        for (const TdmqStreamIndexDef& entry : indexes) {
            db::TIndexDef& def =
                table.IndexDefs().Add(entry.Name, entry.Fields, IndexOptionsOf(entry));
            def.Name = entry.DisplayName;
        }
        // Only noted here: AfterLoad builds the indexes in one go, once the records are in.
        m_indexDefsLoaded = true;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Reads the optional type header and the list of records, and appends each accepted record to the
// store. Existing records stay, as slots are reserved on top of those in use.
void TdmqCustomBinaryStreamFormat::LoadData(TdmqCustomMemTable& table)
{
    table.CheckActive();
    TdmqCommon& store = table.Store();
    const db::TDataSetState state = table.State();
    table.SetState(db::dsInsert);
    // Puts the table's state back on each way out: the normal end, the early return at the load
    // limit, and a throw.
    struct StateBack
    {
        TdmqCustomMemTable& table;
        db::TDataSetState state;
        ~StateBack() { table.SetState(state); }
    } stateBack{table, state};

    const std::int32_t handedOut = store.AutoIncRunningMax();
    table.ResetAutoIncrement();
    // The reset may lower the maximum. If the table was open and kept its structure, numbers
    // already handed out must not come again: with 40 handed out and 0 after the reset, it goes
    // back to 40.
    if (m_keepRunningMax && handedOut > store.AutoIncRunningMax()) {
        store.SetAutoIncRunningMax(handedOut);
    }
    if (table.GetRecordSize() != 0 && store.DataAreaSize() > 0) {
        // A guess from the source's size plus a fiftieth. 100000 bytes at 50 bytes per record give
        // 2000, and 40 are added.
        const auto s = static_cast<std::size_t>(m_sourceSize / store.DataAreaSize());
        store.ReserveSlots(static_cast<std::size_t>(store.SlotCount()) + s + s / 50);
    }
    std::vector<db::TFieldType> header;
    if (!kOlderGeneration && (sfDataTypeHeader & sfLoadDataTypeHeader) != 0) {
        header = ReadDataTypeHeader(*m_reader);
    }
    std::vector<TdmqFieldShape> shapes;
    for (int i = 0; i < table.FieldCount(); ++i) {
        shapes.push_back({table.Fields()[i].DataType(), table.Fields()[i].Size()});
    }
    // The older generation reads one value for every field of the table, in field order.
    std::vector<int> everyField;
    if (kOlderGeneration) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            everyField.push_back(i);
        }
    }
    // The shapes are in field order, so the Field of a resulting column is an index into the
    // table's fields, as makeLoadTargets uses it.
    const std::vector<TdmqLoadColumn> columns =
        MakeLoadColumns(shapes, kOlderGeneration ? everyField : m_loadMap, header);
    const std::vector<TdmqLoadTarget> targets = makeLoadTargets(table, columns);

    // Declared after columns and targets because it points into both, and so is destroyed before
    // them.
    std::optional<InPlaceLoad> inPlace;
    if (InPlaceLoad::Applies(table, targets)) {
        inPlace.emplace(table, *m_reader, m_streamVersion, columns, targets);
    }

    table.m_loadedCompletely = true;
    table.m_loadedCount = 0;
    m_reader->ReadListBegin();
    while (!m_reader->EndOfList()) {
        // Runs from 0 to 99, so progress is reported at each hundredth record.
        m_recordCounter = (m_recordCounter + 1) % 100;
        if (m_recordCounter == 0 && m_sourceSize > 0) {
            const double position = static_cast<double>(m_reader->StreamPosition());
            table.ReportProgress(
                static_cast<int>(std::min(position / static_cast<double>(m_sourceSize), 1.0) * 100),
                mtpcLoad);
        }
        // Tested only when another record is waiting, so a stream holding exactly as many records
        // as the limit still counts as loaded completely.
        if (table.LoadLimit() > 0 && table.m_loadedCount >= table.LoadLimit()) {
            table.m_loadedCompletely = false;
            // Leaves the reader in the middle of the list, so the list end is not read and
            // m_bytesAfterRecordList stays empty.
            return;
        }
        TdmqRecord* record = nullptr;
        if (inPlace) {
            record = inPlace->ReadRecord();
        } else {
            DecodeRecord(*m_reader, m_streamVersion, columns, m_decoded);
            // Either path returns a record that is not yet in the store, with the override set to
            // it, so the handler below works the same for both.
            record = BuildRecord(table, m_decoded, targets);
        }
        if (table.OnLoadRecord) {
            bool accept = true;
            try {
                table.OnLoadRecord(table, accept);
            } catch (...) {
                table.SetRecordOverride(nullptr);
                freeChain(store, record);
                throw;
            }
            if (!accept) {
                // A refused record is freed with its older versions and doesn't count towards the
                // limit. A running maximum its values raised stays raised.
                table.SetRecordOverride(nullptr);
                freeChain(store, record);
                continue;
            }
        }
        const std::uint8_t status = record->ChangeStatus;
        try {
            store.AppendRecord(record);
        } catch (...) {
            table.SetRecordOverride(nullptr);
            // Until AppendRecord returns the chain still belongs to this method, so it is freed
            // here.
            freeChain(store, record);
            throw;
        }
        // Put back after the append, so that the record keeps the status read from the stream
        // whatever the append does to it.
        record->ChangeStatus = status;
        // Its older versions are the store's as those a post keeps are, so that freeing or
        // moving the record reaches every one.
        for (TdmqRecord* older = store.PriorVersionOf(record); older != nullptr;
             older = store.PriorVersionOf(older)) {
            older->RecordFlags |= rfStoreOwned;
        }
        // The store keeps count of the deleted records it still holds, and one appended with that
        // status has to be added by hand.
        if (status == db::usDeleted) {
            store.RaiseDeletedKeptCount();
        }
        ++table.m_loadedCount;
    }
    m_reader->ReadListEnd();
    // Known only once the whole list has been read.
    m_bytesAfterRecordList = m_reader->Remaining();
}

// Turns a decoded record into a chain of store records, newest first, and returns the first, which
// the caller then owns. On a failure the chain is freed and the override cleared.
TdmqRecord* TdmqCustomBinaryStreamFormat::BuildRecord(TdmqCustomMemTable& table,
                                                      const TdmqDecodedRecord& decoded,
                                                      const std::vector<TdmqLoadTarget>& targets)
{
    TdmqCommon& store = table.Store();
    TdmqRecord* newest = nullptr;
    TdmqRecord* last = nullptr;
    try {
        for (std::size_t k = 0; k < decoded.Statuses.size(); ++k) {
            TdmqRecord* record = store.AllocateRecord();
            record->ChangeStatus = decoded.Statuses[k];
            // Linked before its values are stored, so that the catch below reaches it from newest.
            if (last != nullptr) {
                store.SetPriorVersion(last, record);
            } else {
                newest = record;
            }
            last = record;
            // Moved along with each version, because the field setters and the event handler work
            // on the overridden record.
            table.SetRecordOverride(record);
            // The values of all versions lie in one row, one for each target. With 3 targets,
            // version 1 starts at value 3 and ends at value 5.
            const TdmqDecodedValue* values = decoded.Values.data() + k * targets.size();
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const TdmqLoadTarget& target = targets[i];
                // A skipped column still has its place among the values, so i goes on counting
                // across it.
                if (target.Kind == TdmqLoadKind::Skip) {
                    continue;
                }
                StoreDecodedValue(table, record, target, decoded, values[i]);
                // Only the newest version is shown to the handler, right after each value is
                // stored, so it can see or change the value before the next column.
                if (k == 0 && table.OnLoadField) {
                    table.OnLoadField(table, static_cast<int>(i), *target.Field);
                }
            }
        }
    } catch (...) {
        table.SetRecordOverride(nullptr);
        freeChain(store, newest);
        throw;
    }
    table.SetRecordOverride(newest);
    return newest;
}

// Stores one value by its target's kind. The direct ways return once they are done; a Native
// value, or a Fixed one its direct way can't take, falls out of the switch to the code at the end.
void TdmqCustomBinaryStreamFormat::StoreDecodedValue(TdmqCustomMemTable& table, TdmqRecord* record,
                                                     const TdmqLoadTarget& target,
                                                     const TdmqDecodedRecord& decoded,
                                                     const TdmqDecodedValue& value)
{
    TdmqCommon& store = table.Store();
    db::TField& field = *target.Field;
    std::uint8_t* flag = record->DataArea() + target.Offset;
    switch (target.Kind) {
    case TdmqLoadKind::Skip:
        return;
    case TdmqLoadKind::Variant:
        StoreValue(table, record, field, value.Other);
        return;
    case TdmqLoadKind::Blob:
        // An empty value is null, as StoreValue has it.
        store.SetOutOfLineValue(
            *record, field,
            !value.Present || value.TextLength == 0
                ? nullptr
                : ValueBufferFrom(decoded.Text.data() + value.TextStart, value.TextLength));
        return;
    case TdmqLoadKind::Fixed:
        if (!value.Present) {
            // Flag and value bytes are both cleared, so a null leaves nothing of an earlier value
            // in the record.
            flag[0] = 0;
            std::memset(flag + 1, 0, target.Capacity);
            return;
        }
        switch (target.DataType) {
        case db::ftSmallint:
            // For 40000 this leaves both switches and reaches PutInteger below, which hands the
            // number to the field's setter.
            if (value.Integer < -32768 || value.Integer > 32767) {
                break;
            }
            TdmqCommon::SetInLineValue(*record, target.Offset,
                                       static_cast<std::int16_t>(value.Integer));
            return;
        case db::ftWord:
            if (value.Integer < 0 || value.Integer > 65535) {
                break;
            }
            TdmqCommon::SetInLineValue(*record, target.Offset,
                                       static_cast<std::int16_t>(value.Integer));
            return;
        case db::ftInteger:
            TdmqCommon::SetInLineValue(*record, target.Offset, value.Integer);
            return;
        case db::ftAutoInc:
            TdmqCommon::SetInLineValue(*record, target.Offset, value.Integer);
            if (value.Integer > store.AutoIncRunningMax()) {
                store.SetAutoIncRunningMax(value.Integer);
            }
            return;
        case db::ftBoolean:
            TdmqCommon::SetInLineValue(*record, target.Offset,
                                       static_cast<std::uint16_t>(value.Integer != 0 ? 1 : 0));
            return;
        case db::ftFloat:
            TdmqCommon::SetInLineValue(*record, target.Offset, value.Float);
            return;
        case db::ftLargeint:
            TdmqCommon::SetInLineValue(*record, target.Offset, value.LargeInt);
            return;
        case db::ftDateTime:
            TdmqCommon::SetInLineValue(
                *record, target.Offset,
                platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(value.Float)));
            return;
        default:
            break;
        }
        // Out of the field's range: refused by its setter.
        break;
    case TdmqLoadKind::Text: {
        if (!value.Present) {
            store.SetOutOfLineValue(*record, field, nullptr);
            return;
        }
        // As the store keeps a text: up to its first zero byte, within the field's capacity.
        const char* text = decoded.Text.data() + value.TextStart;
        // One byte of the capacity is kept for the terminator, as in ReadText.
        std::size_t length = std::min<std::size_t>(value.TextLength, target.Capacity - 1);
        if (const void* zero = std::memchr(text, 0, length)) {
            length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
        }
        if (length == 0 && target.ByReference) {
            // The order matters: storing no buffer makes the field null, and the flag set after it
            // turns that into an empty text that is present.
            store.SetOutOfLineValue(*record, field, nullptr);
            flag[0] = kValueFlag;
            return;
        }
        // The byte after the text is there: the next text's or the terminator of decoded.Text.
        TdmqValueBuffer* buffer = ValueBufferFrom(text, static_cast<std::uint32_t>(length + 1));
        // The byte copied along is replaced by the terminator. If "abcdef" is cut to three, "abcd"
        // is copied and its "d" becomes the zero.
        ValueBufferBytes(buffer)[length] = 0;
        store.SetOutOfLineValue(*record, field, buffer);
        return;
    }
    case TdmqLoadKind::Native:
        break;
    }
    if (!value.Present) {
        store.SetRecordFieldData(*record, field, nullptr, table);
        return;
    }
    // Reached by Native values and by a SmallInt or Word out of its range. From here on the
    // store's field writer or the field's setter does the work.
    const NativeValue native(m_scratch, table, *record, field);
    switch (target.DataType) {
    case db::ftSmallint:
    case db::ftWord:
    case db::ftInteger:
    case db::ftAutoInc:
        native.PutInteger(value.Integer);
        return;
    case db::ftBoolean:
        native.Put(static_cast<std::uint16_t>(value.Integer != 0 ? 1 : 0));
        return;
    case db::ftFloat:
        native.Put(value.Float);
        return;
    case db::ftLargeint:
        native.Put(value.LargeInt);
        return;
    case db::ftDateTime:
        // As StoreVariantInField stores a date value.
        native.Put(platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(value.Float)));
        return;
    default:
        native.PutText(decoded.TextOf(value));
        return;
    }
}

// Stores a value that was decoded as a variant. It tries the ways in turn: null, blob, the types
// needing their own conversion, the field's setter, and last the native form.
void TdmqCustomBinaryStreamFormat::StoreValue(TdmqCustomMemTable& table, TdmqRecord* record,
                                              db::TField& field, const db::Variant& value)
{
    TdmqCommon& store = table.Store();
    if (value.IsNull() || value.IsEmpty()) {
        store.SetRecordFieldData(*record, field, nullptr, table);
        return;
    }
    const db::TFieldType type = field.DataType();
    if (db::IsBlobType(type)) {
        // An empty value is null, as a blob stream puts it back; streams below version 249
        // cannot say null and write missing values as empty ones.
        const std::string* held = value.StringIf();
        // Converts only when the variant doesn't hold a string already, so that a large blob isn't
        // copied once more.
        const std::string converted = held != nullptr ? std::string() : value.AsString();
        const std::string& bytes = held != nullptr ? *held : converted;
        store.SetOutOfLineValue(
            *record, field,
            bytes.empty()
                ? nullptr
                : ValueBufferFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return;
    }
    switch (type) {
    case db::ftBCD: {
        // Not through StoreVariantInField, which in the older generation converts no BCD value.
        const db::TBcd bcd = db::CurrToBCD(value.AsCurrency());
        store.SetRecordFieldData(*record, field, &bcd, table);
        return;
    }
    case db::ftCurrency:
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
    case db::ftWideString:
        table.StoreVariantInField(record, field, value);
        return;
    default:
        break;
    }
    if (!isCutText(type) && inLineSize(type) == 0) {
        // Takes the types with neither a cut text nor a copied number form. The setter finds the
        // record through the override BuildRecord has set.
        field.SetAsVariant(value);
        return;
    }
    const NativeValue native(m_scratch, table, *record, field);
    switch (type) {
    case db::ftSmallint:
    case db::ftWord:
    case db::ftInteger:
    case db::ftAutoInc:
        native.PutInteger(value.AsInteger());
        return;
    case db::ftBoolean:
        native.Put(static_cast<std::uint16_t>(value.AsBoolean() ? 1 : 0));
        return;
    case db::ftFloat:
        native.Put(value.AsDouble());
        return;
    case db::ftLargeint:
        native.Put(value.AsInt64());
        return;
    default: {
        // As for blobs above, a string the variant holds is used in place and only other values
        // are converted.
        const std::string* held = value.StringIf();
        const std::string converted = held != nullptr ? std::string() : value.AsString();
        native.PutText(held != nullptr ? *held : converted);
        return;
    }
    }
}

// Ends a load whether or not it reached the last record. A failure in building the indexes is held
// back until the override is cleared and the base class has finished, and then raised.
void TdmqCustomBinaryStreamFormat::AfterLoad(TdmqCustomMemTable& table)
{
    m_reader.reset();
    std::exception_ptr failure;
    try {
        // Indexes are built only if the stream brought definitions and the table is open, as there
        // may be no records to index otherwise.
        if (m_indexDefsLoaded && table.Active()) {
            table.BuildIndexesFromDefs();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    table.SetRecordOverride(nullptr);
    TdmqCustomStreamFormat::AfterLoad(table);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace DMQ_NAMESPACE
