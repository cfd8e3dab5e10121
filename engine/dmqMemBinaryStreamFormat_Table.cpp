#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/DateTime.h"

namespace DMQ_NAMESPACE {

namespace {

bool isTextBlob(db::TFieldType type)
{
    return type == db::ftMemo || type == db::ftFmtMemo || type == db::ftOraClob;
}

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
        TdmqRecord* prior = record->PriorVersion;
        store.FreeRecord(record, false);
        record = prior;
    }
}

} // namespace

TdmqCustomBinaryStreamFormat::~TdmqCustomBinaryStreamFormat() = default;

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

void TdmqCustomBinaryStreamFormat::SaveDef(TdmqCustomMemTable& table)
{
    std::vector<TdmqStreamFieldDef> fields;
    m_savedTypes.clear();
    for (const int i : m_saveMap) {
        if (i < 0) {
            continue;
        }
        const db::TField& field = table.Fields()[i];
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
        def.DisplayWidth = field.DisplayWidth() >= 0
                               ? field.DisplayWidth()
                               : DefaultDisplayWidth(field.DataType(), field.Size());
        def.Required = field.Required();
        def.ReadOnly = field.ReadOnly();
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

void TdmqCustomBinaryStreamFormat::SaveData(TdmqCustomMemTable& table)
{
    if (!kOlderGeneration && (sfDataTypeHeader & sfSaveDataTypeHeader) != 0) {
        WriteDataTypeHeader(*m_writer, m_savedTypes);
    }
    PlanSaveColumns(table);
    table.m_savedCompletely = true;
    table.m_savedCount = 0;
    m_writer->WriteListBegin();
    TdmqCommon& store = table.Store();
    TdmqIndex* index = (sfUsingIndex & sfSaveUsingIndex) != 0 ? table.CurrentIndex() : nullptr;
    const int count = index != nullptr ? index->Count() : store.SlotCount();
    for (int i = 0; i < count; ++i) {
        if (table.SaveLimit() > 0 && table.m_savedCount >= table.SaveLimit()) {
            table.m_savedCompletely = false;
            break;
        }
        if (i % 100 == 0) {
            table.ReportProgress(static_cast<int>(static_cast<double>(i) / count * 100), mtpcSave);
        }
        // A command run from the progress report may have deleted records meanwhile.
        if (index != nullptr && i >= index->Count()) {
            break;
        }
        TdmqRecord* record = index != nullptr ? index->Entry(i) : store.SlotRecord(i);
        if (record == nullptr) {
            continue;
        }
        table.SetRecordOverride(record);
        if (table.CalcFieldsSize() > 0) {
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
        if ((sfData & sfSaveData) == 0 && record->ChangeStatus == db::usUnmodified) {
            continue;
        }
        if ((sfDontFilterDeltas & sfSaveDontFilterDeltas) == 0 &&
            record->ChangeStatus == db::usDeleted) {
            const TdmqRecord* oldest = record;
            while (oldest->PriorVersion != nullptr) {
                oldest = oldest->PriorVersion;
            }
            if (oldest->ChangeStatus == db::usInserted) {
                continue;
            }
        }
        SaveRecord(table, record);
        ++table.m_savedCount;
    }
    m_writer->WriteListEnd();
}

void TdmqCustomBinaryStreamFormat::SaveRecord(TdmqCustomMemTable& table, TdmqRecord* record)
{
    m_writer->WriteListBegin();
    WriteVersion(table, record, true);
    if ((sfDeltas & sfSaveDeltas) != 0) {
        for (TdmqRecord* older = record->PriorVersion; older != nullptr;
             older = older->PriorVersion) {
            WriteVersion(table, older, false);
        }
    }
    m_writer->WriteListEnd();
}

void TdmqCustomBinaryStreamFormat::PlanSaveColumns(TdmqCustomMemTable& table)
{
    const TdmqCommon& store = table.Store();
    m_saveColumns.clear();
    for (std::size_t i = 0; i < m_saveMap.size(); ++i) {
        if (m_saveMap[i] < 0) {
            continue;
        }
        SaveColumn column;
        column.Position = static_cast<int>(i);
        column.Field = &table.Fields()[m_saveMap[i]];
        const db::TField& field = *column.Field;
        const db::TFieldType type = field.DataType();
        column.DataType = type;
        column.Offset = store.FieldDataOffset(field);
        const int dataSize = FieldDataSize(type, field.Size());
        column.TextCapacity = static_cast<std::size_t>(std::max(dataSize, field.DataSize()));
        const bool text = db::IsNarrowTextType(type);
        if (IsBlobFieldType(type)) {
            column.From = SaveColumn::Blob;
        } else if (!text && type != db::ftSmallint && type != db::ftWord && type != db::ftInteger &&
                   type != db::ftAutoInc && type != db::ftBoolean && type != db::ftFloat &&
                   type != db::ftLargeint && type != db::ftDateTime) {
            column.From = SaveColumn::ThroughField;
        } else if (field.FieldNo() < 1 || dataSize != field.DataSize()) {
            column.From = SaveColumn::Copied;
        } else {
            const std::uint8_t flags = store.FieldStorageFlags(field.FieldNo() - 1);
            if ((flags & (sfOutOfLine | sfByReference)) == 0) {
                column.From = SaveColumn::InLine;
            } else if (text && (flags & sfByReference) != 0) {
                column.From = SaveColumn::Referenced;
            } else {
                column.From = SaveColumn::Copied;
            }
        }
        m_saveColumns.push_back(column);
    }
}

void TdmqCustomBinaryStreamFormat::WriteVersion(TdmqCustomMemTable& table, TdmqRecord* version,
                                                bool newest)
{
    TdmqCommon& store = table.Store();
    TdmqValueWriter& writer = *m_writer;
    table.SetRecordOverride(version);
    writer.WriteInteger(version->ChangeStatus);
    const std::uint8_t* data = version->DataArea();
    for (const SaveColumn& column : m_saveColumns) {
        db::TField& field = *column.Field;
        if (newest && table.OnSaveField) {
            table.OnSaveField(table, column.Position, field);
        }
        const db::TFieldType type = column.DataType;
        if (column.From == SaveColumn::ThroughField) {
            const db::Variant value = field.AsVariant();
            const bool isNull = value.IsNull() || value.IsEmpty();
            writer.WriteBoolean(isNull);
            if (!isNull) {
                WriteFieldValue(writer, type, value);
            }
            continue;
        }
        const bool isNull = data[column.Offset] == 0;
        writer.WriteBoolean(isNull);
        if (isNull) {
            continue;
        }
        const std::uint8_t* native = data + column.Offset + 1;
        std::size_t textLimit = column.TextCapacity;
        switch (column.From) {
        case SaveColumn::Blob: {
            const TdmqValueBuffer* value = store.OutOfLineValue(*version, field);
            const std::string_view bytes =
                value == nullptr
                    ? std::string_view()
                    : std::string_view(reinterpret_cast<const char*>(ValueBufferBytes(value)),
                                       ValueBufferLength(value));
            if (isTextBlob(type)) {
                writer.WriteString(bytes);
            } else {
                writer.WriteByteString(bytes);
            }
            continue;
        }
        case SaveColumn::Referenced: {
            const TdmqValueBuffer* value = store.OwnValueBuffer(*version, column.Offset);
            if (value == nullptr) {
                writer.WriteString(std::string_view());
                continue;
            }
            native = ValueBufferBytes(value);
            textLimit = std::min<std::size_t>(textLimit, ValueBufferLength(value));
            break;
        }
        case SaveColumn::Copied:
            if (m_scratch.size() < column.TextCapacity + 8) {
                m_scratch.resize(column.TextCapacity + 8);
            }
            store.GetRecordFieldData(*version, field, m_scratch.data(), table);
            native = m_scratch.data();
            break;
        default:
            break;
        }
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
            writer.WriteFloat(platform::TimeStampToDateTime(
                platform::MSecsToTimeStamp(readNative<double>(native))));
            break;
        default:
            writer.WriteString(
                std::string_view(reinterpret_cast<const char*>(native),
                                 strnlen(reinterpret_cast<const char*>(native), textLimit)));
            break;
        }
    }
}

void TdmqCustomBinaryStreamFormat::AfterSave(TdmqCustomMemTable& table)
{
    std::exception_ptr failure;
    try {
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

void TdmqCustomBinaryStreamFormat::MapStreamField(TdmqCustomMemTable&, const std::string&, bool,
                                                  int& fieldIndex, int column, int)
{
    fieldIndex = column;
}

void TdmqCustomBinaryStreamFormat::BeforeLoad(TdmqCustomMemTable& table)
{
    m_reader.reset();
    m_indexDefsLoaded = false;
    m_keepRunningMax = table.Active();
    m_recordCounter = 0;
    TdmqCustomStreamFormat::BeforeLoad(table);
    m_sourceSize = WorkStream()->Size();
    m_reader = std::make_unique<TdmqValueReader>(*WorkStream(), m_bufferSize);
    m_streamVersion = ReadStreamHeader(*m_reader);
}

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
        m_keepRunningMax = false;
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
        std::rethrow_exception(failure);
    }
    std::vector<TdmqStreamIndexDef> indexes;
    try {
        ReadIndexDefs(*m_reader, m_streamVersion, indexes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (loadIndexes && !indexes.empty()) {
        table.ClearTableIndexes();
        table.IndexDefs().Clear();
        for (const TdmqStreamIndexDef& entry : indexes) {
            db::TIndexDef& def =
                table.IndexDefs().Add(entry.Name, entry.Fields, IndexOptionsOf(entry));
            def.Name = entry.DisplayName;
        }
        m_indexDefsLoaded = true;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TdmqCustomBinaryStreamFormat::LoadData(TdmqCustomMemTable& table)
{
    table.CheckActive();
    TdmqCommon& store = table.Store();
    const db::TDataSetState state = table.State();
    table.SetState(db::dsInsert);
    struct StateBack
    {
        TdmqCustomMemTable& table;
        db::TDataSetState state;
        ~StateBack() { table.SetState(state); }
    } stateBack{table, state};

    const std::int32_t handedOut = store.AutoIncRunningMax();
    table.ResetAutoIncrement();
    if (m_keepRunningMax && handedOut > store.AutoIncRunningMax()) {
        store.SetAutoIncRunningMax(handedOut);
    }
    if (table.GetRecordSize() != 0 && store.DataAreaSize() > 0) {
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
    const std::vector<TdmqLoadColumn> columns =
        MakeLoadColumns(shapes, kOlderGeneration ? everyField : m_loadMap, header);

    table.m_loadedCompletely = true;
    table.m_loadedCount = 0;
    m_reader->ReadListBegin();
    while (!m_reader->EndOfList()) {
        m_recordCounter = (m_recordCounter + 1) % 100;
        if (m_recordCounter == 0 && m_sourceSize > 0) {
            const double position = static_cast<double>(WorkStream()->Position());
            table.ReportProgress(
                static_cast<int>(std::min(position / static_cast<double>(m_sourceSize), 1.0) * 100),
                mtpcLoad);
        }
        if (table.LoadLimit() > 0 && table.m_loadedCount >= table.LoadLimit()) {
            table.m_loadedCompletely = false;
            return;
        }
        DecodeRecord(*m_reader, m_streamVersion, columns, m_decoded);
        TdmqRecord* record = BuildRecord(table, m_decoded, columns);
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
            freeChain(store, record);
            throw;
        }
        record->ChangeStatus = status;
        if (status == db::usDeleted) {
            store.RaiseDeletedKeptCount();
        }
        ++table.m_loadedCount;
    }
    m_reader->ReadListEnd();
}

TdmqRecord* TdmqCustomBinaryStreamFormat::BuildRecord(TdmqCustomMemTable& table,
                                                      const TdmqDecodedRecord& decoded,
                                                      std::span<const TdmqLoadColumn> columns)
{
    TdmqCommon& store = table.Store();
    TdmqRecord* newest = nullptr;
    TdmqRecord* last = nullptr;
    try {
        for (std::size_t k = 0; k < decoded.Statuses.size(); ++k) {
            TdmqRecord* record = store.AllocateRecord();
            record->ChangeStatus = decoded.Statuses[k];
            (last != nullptr ? last->PriorVersion : newest) = record;
            last = record;
            table.SetRecordOverride(record);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (columns[i].Field < 0) {
                    continue;
                }
                db::TField& field = table.Fields()[columns[i].Field];
                const TdmqDecodedValue& value = decoded.Values[k * columns.size() + i];
                if (DecodesNatively(columns[i].DataType)) {
                    StoreDecodedValue(table, record, field, decoded, value);
                } else {
                    StoreValue(table, record, field, value.Other);
                }
                if (k == 0 && table.OnLoadField) {
                    table.OnLoadField(table, static_cast<int>(i), field);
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

void TdmqCustomBinaryStreamFormat::StoreDecodedValue(TdmqCustomMemTable& table, TdmqRecord* record,
                                                     db::TField& field,
                                                     const TdmqDecodedRecord& decoded,
                                                     const TdmqDecodedValue& value)
{
    TdmqCommon& store = table.Store();
    if (!value.Present) {
        store.SetRecordFieldData(*record, field, nullptr, table);
        return;
    }
    const db::TFieldType type = field.DataType();
    if (IsBlobFieldType(type)) {
        // An empty value is null, as StoreValue has it.
        store.SetOutOfLineValue(
            *record, field,
            value.TextLength == 0
                ? nullptr
                : ValueBufferFrom(decoded.Text.data() + value.TextStart, value.TextLength));
        return;
    }
    const auto capacity = static_cast<std::size_t>(FieldDataSize(type, field.Size()));
    if (m_scratch.size() < capacity + 8) {
        m_scratch.resize(capacity + 8);
    }
    std::uint8_t* native = m_scratch.data();
    const auto put = [&](const auto& v) {
        std::memcpy(native, &v, sizeof v);
        store.SetRecordFieldData(*record, field, native, table);
    };
    switch (type) {
    case db::ftSmallint:
    case db::ftWord: {
        const std::int32_t v = value.Integer;
        const bool fits = type == db::ftSmallint ? v >= -32768 && v <= 32767 : v >= 0 && v <= 65535;
        if (!fits) {
            field.SetAsInteger(v);
            return;
        }
        put(static_cast<std::int16_t>(v));
        return;
    }
    case db::ftInteger:
        put(value.Integer);
        return;
    case db::ftAutoInc:
        put(value.Integer);
        if (value.Integer > store.AutoIncRunningMax()) {
            store.SetAutoIncRunningMax(value.Integer);
        }
        return;
    case db::ftBoolean:
        put(static_cast<std::uint16_t>(value.Integer != 0 ? 1 : 0));
        return;
    case db::ftFloat:
        put(value.Float);
        return;
    case db::ftLargeint:
        put(value.LargeInt);
        return;
    case db::ftDateTime:
        // As StoreVariantInField stores a date value.
        put(platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(value.Float)));
        return;
    default: {
        const std::size_t length = std::min<std::size_t>(value.TextLength, capacity - 1);
        std::memcpy(native, decoded.Text.data() + value.TextStart, length);
        native[length] = 0;
        store.SetRecordFieldData(*record, field, native, table);
        return;
    }
    }
}

void TdmqCustomBinaryStreamFormat::StoreValue(TdmqCustomMemTable& table, TdmqRecord* record,
                                              db::TField& field, const db::Variant& value)
{
    TdmqCommon& store = table.Store();
    if (value.IsNull() || value.IsEmpty()) {
        store.SetRecordFieldData(*record, field, nullptr, table);
        return;
    }
    const db::TFieldType type = field.DataType();
    if (IsBlobFieldType(type)) {
        // An empty value is null, as a blob stream puts it back; streams below version 249
        // cannot say null and write missing values as empty ones.
        const std::string* held = value.StringIf();
        const std::string converted = held != nullptr ? std::string() : value.AsString();
        const std::string& bytes = held != nullptr ? *held : converted;
        store.SetOutOfLineValue(
            *record, field,
            bytes.empty()
                ? nullptr
                : ValueBufferFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return;
    }
    const auto capacity = static_cast<std::size_t>(FieldDataSize(type, field.Size()));
    if (m_scratch.size() < capacity + 8) {
        m_scratch.resize(capacity + 8);
    }
    std::uint8_t* native = m_scratch.data();
    const auto put = [&](const auto& v) {
        std::memcpy(native, &v, sizeof v);
        store.SetRecordFieldData(*record, field, native, table);
    };
    switch (type) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftGuid: {
        const std::string* held = value.StringIf();
        const std::string converted = held != nullptr ? std::string() : value.AsString();
        const std::string& text = held != nullptr ? *held : converted;
        const std::size_t length = std::min(text.size(), capacity - 1);
        std::memcpy(native, text.data(), length);
        native[length] = 0;
        store.SetRecordFieldData(*record, field, native, table);
        return;
    }
    case db::ftSmallint:
    case db::ftWord: {
        const std::int32_t v = value.AsInteger();
        const bool fits = type == db::ftSmallint ? v >= -32768 && v <= 32767 : v >= 0 && v <= 65535;
        if (!fits) {
            // The field's setter refuses it with its range error.
            field.SetAsInteger(v);
            return;
        }
        put(static_cast<std::int16_t>(v));
        return;
    }
    case db::ftInteger:
        put(value.AsInteger());
        return;
    case db::ftAutoInc: {
        const std::int32_t v = value.AsInteger();
        put(v);
        if (v > store.AutoIncRunningMax()) {
            store.SetAutoIncRunningMax(v);
        }
        return;
    }
    case db::ftBoolean:
        put(static_cast<std::uint16_t>(value.AsBoolean() ? 1 : 0));
        return;
    case db::ftFloat:
        put(value.AsDouble());
        return;
    case db::ftLargeint:
        put(value.AsInt64());
        return;
    case db::ftCurrency:
    case db::ftBCD:
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
    case db::ftWideString:
        table.StoreVariantInField(record, field, value);
        return;
    default:
        field.SetAsVariant(value);
        return;
    }
}

void TdmqCustomBinaryStreamFormat::AfterLoad(TdmqCustomMemTable& table)
{
    m_reader.reset();
    std::exception_ptr failure;
    try {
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
