#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/dmqMemStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"

namespace DMQ_NAMESPACE {

namespace {

// A regular file only: a device or a pipe of that name is neither appended to nor loaded.
bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A format's streams are its own only for one save or load.
struct ClearStreamsOnExit
{
    TdmqCustomStreamFormat& format;
    ~ClearStreamsOnExit() { format.ClearStreams(); }
};

} // namespace

void TdmqCommon::ReserveSlots(std::size_t capacity)
{
    Guard guard(*this);
    m_slotList.reserve(capacity);
    const std::size_t added = capacity - std::min(capacity, m_slotList.size());
    m_recordSlab.ExpectBytes(added * static_cast<std::size_t>(m_recordAllocSize));
    if (!m_references.empty()) {
        // A short value takes a length and a terminator at least.
        m_valueSlab.ExpectBytes(added * 8);
    }
}

void TdmqCommon::TakeRecordsOf(TdmqCommon& other)
{
    Guard guard(*this);
    Guard otherGuard(other);
    if (!m_slotList.empty() || m_recordAllocSize != other.m_recordAllocSize ||
        m_dataAreaSize != other.m_dataAreaSize || m_layoutFieldCount != other.m_layoutFieldCount ||
        m_calcAreaSize != other.m_calcAreaSize || m_bookmarkAreaSize != other.m_bookmarkAreaSize ||
        m_outOfLineCount != other.m_outOfLineCount || m_fieldOffsets != other.m_fieldOffsets ||
        m_fieldStorageFlags != other.m_fieldStorageFlags) {
        throw EMemTableError(STakeOverLayout);
    }
    // The records' blocks come along with them.
    m_recordSlab.ReserveTakeOver(other.m_recordSlab);
    m_valueSlab.ReserveTakeOver(other.m_valueSlab);
    const std::size_t heapShift = m_heapRecords.size();
    if (heapShift + other.m_heapRecords.size() >= kHeapRecordHandle) {
        throw std::bad_alloc();
    }
    m_heapRecords.reserve(heapShift + other.m_heapRecords.size());
    m_freeHeapHandles.reserve(m_freeHeapHandles.size() + other.m_freeHeapHandles.size());
    ShiftHandlesOf(other, m_valueSlab.TakeOverShift(), m_recordSlab.TakeOverShift(),
                   static_cast<std::uint32_t>(heapShift));
    m_recordSlab.TakeOver(other.m_recordSlab);
    m_valueSlab.TakeOver(other.m_valueSlab);
    m_heapRecords.insert(m_heapRecords.end(), other.m_heapRecords.begin(),
                         other.m_heapRecords.end());
    for (const std::uint32_t place : other.m_freeHeapHandles) {
        m_freeHeapHandles.push_back(place + static_cast<std::uint32_t>(heapShift));
    }
    other.m_heapRecords = {};
    other.m_freeHeapHandles = {};
    m_slotList = std::exchange(other.m_slotList, {});
    m_freeSlots = std::exchange(other.m_freeSlots, {});
    m_nextRecordSerial = std::exchange(other.m_nextRecordSerial, 0);
    m_deletedKeptCount = std::exchange(other.m_deletedKeptCount, 0);
    m_autoIncRunningMax = std::max(m_autoIncRunningMax, other.m_autoIncRunningMax);
    m_lastSlotReused = false;
    other.m_lastSlotReused = false;
    DrawDataGeneration();
    other.DrawDataGeneration();
}

void TdmqCustomMemTable::TakeOverTable(TdmqCustomMemTable& source)
{
    if (&source == this || !source.Active() || source.m_attachedTo != nullptr ||
        m_attachedTo != nullptr || source.AttachMaxCount() != AttachMaxCount() || OnSetupField ||
        source.OnSetupField) {
        throw EMemTableError(STakeOverLayout);
    }
    Close();
    FieldDefs().Clear();
    ClearStructure();
    IndexDefs().Clear();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const db::TField& from = source.Fields()[i];
        FieldDefs().Add(from.FieldName(), from.DataType(), from.Size(), from.Required());
        auto field = std::make_unique<db::TField>(from.FieldName(), from.DataType(), from.Size(),
                                                  from.FieldKind());
        field->SetRequired(from.Required());
        field->SetDisplayLabel(from.DisplayLabel());
        field->SetEditMask(from.EditMask());
        field->SetReadOnly(from.ReadOnly());
        field->SetDisplayWidth(from.DisplayWidth());
        field->SetDefaultExpression(from.DefaultExpression());
        AddField(std::move(field));
    }
    for (int i = 0; i < source.IndexDefs().Count(); ++i) {
        const db::TIndexDef& def = source.IndexDefs()[i];
        IndexDefs().Add(def.Name, def.Fields, def.Options);
    }
    Open();
    {
        TdmqCommon::Guard guard(*m_store);
        m_store->TakeRecordsOf(source.Store());
        // Its indexes still name the records this table now holds.
        source.Close();
        m_store->MarkAllIndexesUnsorted();
        m_store->RefreshAllIndexes();
    }
    ClearBuffers();
    First();
}

void TdmqCustomMemTable::SaveToFile(const std::string& fileName)
{
    SaveToFileUsingFormat(fileName, m_defaultFormat);
}

void TdmqCustomMemTable::SaveToFileUsingFormat(const std::string& fileName,
                                               TdmqCustomStreamFormat* format)
{
    CheckActive();
    if (format == nullptr) {
        throw EMemTableError(SNoFormat);
    }
    if ((format->sfAppend & sfSaveAppend) != 0 && fileExists(fileName)) {
        platform::TFileStream stream(fileName,
                                     platform::fmOpenReadWrite | platform::fmShareDenyWrite);
        stream.Seek(0, platform::SeekOrigin::End);
        if (OnSave) {
            OnSave(*this, mtstFile, &stream);
        }
        RunFormatSave(stream, format);
        stream.Flush();
        return;
    }
    platform::ReplacementFile replacement(fileName);
    if (!replacement.isOpen()) {
        throw platform::EFCreateError::ForFile(fileName, replacement.error());
    }
    {
        // Its failures name the file the user saves, not the temporary one.
        platform::TFileStream stream(replacement.descriptor(), fileName);
        if (OnSave) {
            OnSave(*this, mtstFile, &stream);
        }
        RunFormatSave(stream, format);
        stream.Flush();
    }
    if (!replacement.commit()) {
        throw platform::EFCreateError::ForFile(fileName, replacement.error());
    }
}

void TdmqCustomMemTable::SaveToStream(platform::TStream& stream)
{
    SaveToStreamUsingFormat(stream, m_defaultFormat);
}

void TdmqCustomMemTable::SaveToStreamUsingFormat(platform::TStream& stream,
                                                 TdmqCustomStreamFormat* format)
{
    CheckActive();
    if (format == nullptr) {
        throw EMemTableError(SNoFormat);
    }
    if (OnSave) {
        OnSave(*this, mtstStream, &stream);
    }
    RunFormatSave(stream, format);
}

void TdmqCustomMemTable::LoadFromFile(const std::string& fileName)
{
    LoadFromFileUsingFormat(fileName, m_defaultFormat);
}

void TdmqCustomMemTable::LoadFromFileUsingFormat(const std::string& fileName,
                                                 TdmqCustomStreamFormat* format)
{
    platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    if (OnLoad) {
        OnLoad(*this, mtstFile, &stream);
    }
    RunFormatLoad(stream, format);
}

void TdmqCustomMemTable::LoadFromStream(platform::TStream& stream)
{
    LoadFromStreamUsingFormat(stream, m_defaultFormat);
}

void TdmqCustomMemTable::LoadFromStreamUsingFormat(platform::TStream& stream,
                                                   TdmqCustomStreamFormat* format)
{
    if (OnLoad) {
        OnLoad(*this, mtstStream, &stream);
    }
    RunFormatLoad(stream, format);
}

void TdmqCustomMemTable::RunFormatSave(platform::TStream& stream, TdmqCustomStreamFormat* format)
{
    if (format == nullptr) {
        throw EMemTableError(SNoFormat);
    }
    const ClearStreamsOnExit clear{*format};
    format->SetTargetStream(&stream);
    format->BeforeSave(*this);
    try {
        format->SaveSequence(*this);
    } catch (...) {
        // The save's own failure is the one to report; the after-step gives the table back.
        try {
            format->AfterSave(*this);
        } catch (...) {
        }
        throw;
    }
    format->AfterSave(*this);
}

void TdmqCustomMemTable::RunFormatLoad(platform::TStream& stream, TdmqCustomStreamFormat* format)
{
    if (format == nullptr) {
        throw EMemTableError(SNoFormat);
    }
    const ClearStreamsOnExit clear{*format};
    format->SetTargetStream(&stream);
    std::exception_ptr failure;
    try {
        format->BeforeLoad(*this);
    } catch (...) {
        // The older generation skips AfterLoad when BeforeLoad fails; what BeforeLoad took is
        // given back all the same, so that the table can still be freed and loaded again.
        if (kOlderGeneration) {
            format->AbandonLoad(*this);
            throw;
        }
        failure = std::current_exception();
    }
    try {
        if (!failure) {
            format->LoadSequence(*this);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        format->AfterLoad(*this);
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TdmqCustomMemTable::EmptyTable()
{
    ReportProgress(0, mtpcEmpty);
    DisableControls();
    try {
        m_store->EmptyTables();
    } catch (...) {
        EnableControls();
        ReportProgress(100, mtpcEmpty);
        throw;
    }
    EnableControls();
    ReportProgress(100, mtpcEmpty);
}

void TdmqCustomMemTable::SavePersistentFile()
{
    // The older generation does not ask whether the table is open: the save refuses a closed
    // one.
    if ((!kOlderGeneration && !Active()) || m_persistentSaved || m_persistentFile.empty() ||
        m_persistentFormat == nullptr) {
        return;
    }
    const std::string temporary = platform::ChangeFileExt(m_persistentFile, ".$$$");
    SaveToFileUsingFormat(temporary, m_persistentFormat);
    // A rename replaces its target in one step; with a backup, though, the file goes to the
    // backup name first and is missing until the second rename puts the new one in its place.
    if (m_persistentBackup) {
        std::rename(m_persistentFile.c_str(),
                    platform::ChangeFileExt(m_persistentFile, m_persistentBackupExt).c_str());
    }
    std::rename(temporary.c_str(), m_persistentFile.c_str());
    m_persistentSaved = true;
}

void TdmqCustomMemTable::LoadPersistentFile()
{
    if (m_persistent && !m_persistentFile.empty() && fileExists(m_persistentFile)) {
        // The older generation leaves it on: its load's own switch-off is enough.
        if (!kOlderGeneration) {
            m_persistent = false;
        }
        try {
            LoadFromFileUsingFormat(m_persistentFile, m_persistentFormat);
            if (Active()) {
                First();
            }
        } catch (...) {
            m_persistent = true;
            m_persistentSaved = false;
            throw;
        }
        m_persistent = true;
    }
    m_persistentSaved = false;
}

void TdmqCustomMemTable::SetActive(bool value)
{
    // The older generation saves its file as it closes (DoBeforeClose), and, when it is being
    // freed, here before it closes.
    if (!value && Active() && m_persistent && (!kOlderGeneration || IsDestroying())) {
        if (IsDestroying()) {
            // A destructor cannot raise: the failure goes to the application's handler.
            try {
                SavePersistentFile();
            } catch (...) {
                InternalHandleException();
            }
        } else {
            SavePersistentFile();
        }
    }
    TdmqStoreTable::SetActive(value);
}

} // namespace DMQ_NAMESPACE
