/*
 * Moves a cursor over records and carries each record through browsing, editing, posting and
 * deletion. Two buffers do the work: a read goes into the fetch buffer and is swapped into the
 * active one only on success, so a failed read leaves the shown record intact. m_recordCount,
 * m_bof and m_eof describe the visible position, while m_cursorOnActive tells whether the
 * underlying cursor still stands on the active record. Navigation first settles any pending edit
 * through CheckBrowseMode, and changes reach the attached sources through DataEvent.
 */
#include <algorithm>
#include <cstring>

#include "engine/DB.h"
#include "platform/TextCompare.h"

namespace db {

namespace {

// Searches depth first: a definition is compared before its children, and the first match wins
// even if the name occurs again deeper down. The result points into defs, so it lasts only as long
// as that collection is left unchanged.
const TFieldDef* findDef(const TFieldDefs& defs, std::string_view name)
{
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& def = defs[i];
        if (platform::sameTextAZ(def.Name(), name)) {
            return &def;
        }
        if (def.ChildDefsIfAny() != nullptr) {
            if (const TFieldDef* child = findDef(*def.ChildDefsIfAny(), name)) {
                return child;
            }
        }
    }
    return nullptr;
}

// Flattens nested definitions into the single field list, each parent ahead of its children. A
// definition of type ftUnknown or ftCursor gets no field itself, but its children are still
// visited.
void createFieldsFrom(TDataSet& dataSet, const TFieldDefs& defs)
{
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& def = defs[i];
        if (def.DataType() != ftUnknown && def.DataType() != ftCursor) {
            auto field =
                std::make_unique<TField>(def.Name(), def.DataType(), def.Size(),
                                         def.InternalCalcField() ? fkInternalCalc : fkData);
            field->SetRequired(def.Required());
            field->SetReadOnly((def.Attributes() & faReadonly) != 0);
            field->SetPrecision(def.Precision());
            dataSet.AddField(std::move(field));
        }
        if (def.ChildDefsIfAny() != nullptr) {
            createFieldsFrom(dataSet, *def.ChildDefsIfAny());
        }
    }
}

} // namespace

TDataSet::TDataSet() : m_fieldDefs(this) {}

TDataSet::~TDataSet()
{
    // SetDataSet(nullptr) removes the source from this very list, which is what ends the loop.
    // Without it the sources would keep a pointer to a destroyed dataset.
    while (!m_dataSources.empty()) {
        m_dataSources.back()->SetDataSet(nullptr);
    }
}

void TDataSet::Fire(const std::function<void(TDataSet&)>& handler, TDataSet& dataSet)
{
    if (handler) {
        handler(dataSet);
    }
}

// Takes ownership and needs an inactive dataset. The returned reference survives later additions
// because the list holds pointers, not the fields themselves.
TField& TDataSet::AddField(std::unique_ptr<TField> field)
{
    CheckInactive();
    field->m_dataSet = this;
    m_fields.m_items.push_back(std::move(field));
    return *m_fields.m_items.back();
}

TField& TDataSet::FieldByName(std::string_view name) const
{
    TField* field = m_fields.FindField(name);
    if (field == nullptr) {
        // DatabaseError has to throw here, as the null pointer would be dereferenced just below.
        DatabaseError(platform::Format(SFieldNotFound, std::string(name).c_str()), this);
    }
    return *field;
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const
{
    std::vector<TField*> fields;
    std::size_t start = 0;
    // The <= admits a last pass with start equal to the size, where substr still yields a valid
    // empty piece. For "A;B" the pieces are 0..1 and 2..3, then start becomes 4 and the loop ends.
    // Empty pieces are skipped, so "A;;B" also gives two fields and an empty string gives none.
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string_view::npos) {
            end = names.size();
        }
        const std::string_view name = names.substr(start, end - start);
        if (!name.empty()) {
            fields.push_back(&FieldByName(name));
        }
        start = end + 1;
    }
    return fields;
}

void TDataSet::CreateFields()
{
    createFieldsFrom(*this, m_fieldDefs);
}

void TDataSet::DestroyFields()
{
    // Destroys the fields themselves, so pointers handed out earlier by GetFieldList or
    // FieldByName dangle afterwards.
    m_fields.m_items.clear();
}

// Lays out calculated and lookup fields one after another and ties the other fields to their
// definitions by name. With binding false it only resets numbers, offsets and the total size.
void TDataSet::BindFields(bool binding)
{
    m_calcFieldsSize = 0;
    for (const auto& field : m_fields.m_items) {
        field->m_fieldNo = 0;
        field->m_offset = 0;
        if (!binding) {
            continue;
        }
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
            field->m_offset = m_calcFieldsSize;
            // Each field takes one byte more than its data: sizes 4 and 8 give offsets 0 and 5 and
            // a total of 14.
            m_calcFieldsSize += field->DataSize() + 1;
            continue;
        }
        const TFieldDef* def = findDef(m_fieldDefs, field->FieldName());
        if (def == nullptr) {
            DatabaseError(platform::Format(SFieldNotFound, field->FieldName().c_str()), this);
        }
        field->m_fieldNo = def->FieldNo();
    }
}

void TDataSet::CheckActive()
{
    if (!Active()) {
        DatabaseError(SDataSetClosed, this);
    }
}

void TDataSet::CheckInactive()
{
    if (Active()) {
        DatabaseError(SDataSetOpen, this);
    }
}

// Does nothing when the state is unchanged, so listeners hear real transitions only. Each
// transition also clears m_modified, and the flag therefore describes just the current edit.
void TDataSet::SetState(TDataSetState state)
{
    if (m_state != state) {
        m_state = state;
        ++m_stateChangeCount;
        m_modified = false;
        DataEvent(deUpdateState, 0);
    }
}

void TDataSet::SetActive(bool value)
{
    if (value == Active()) {
        return;
    }
    if (value) {
        DoBeforeOpen();
        try {
            // Assigned directly rather than through SetState, so sources hear nothing until the
            // cursor is open. If opening fails, they have no state change to take back.
            m_state = dsOpening;
            OpenCursor();
        } catch (...) {
            m_state = dsInactive;
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) {
            DoAfterScroll();
        }
        return;
    }
    if (!m_destroying) {
        DoBeforeClose();
    }
    // Sources learn of the closing while the buffers still exist; CloseCursor frees them only
    // afterwards.
    SetState(dsInactive);
    CloseCursor();
    if (!m_destroying) {
        DoAfterClose();
    }
}

void TDataSet::OpenCursor()
{
    // Must be read before InternalOpen, because fields added during opening would make the count
    // nonzero.
    m_defaultFields = m_fields.Count() == 0;
    InternalOpen();
    m_activeBuffer = AllocRecordBuffer();
    m_fetchBuffer = AllocRecordBuffer();
    ClearBuffers();
    // ClearBuffers has set both end flags. A first record clears only m_eof, so an opened table
    // starts with m_bof true, and an empty one keeps both.
    if (Fetch(gmNext)) {
        m_eof = false;
    }
}

// Also cleans up after a failed open, so it must cope with a cursor that never opened and with
// buffers that were never allocated.
void TDataSet::CloseCursor()
{
    SetBlockReadSize(0);
    FreeBuffers();
    if (IsCursorOpen()) {
        InternalClose();
    }
}

void TDataSet::FreeBuffers()
{
    if (m_activeBuffer != nullptr) {
        FreeRecordBuffer(m_activeBuffer);
    }
    if (m_fetchBuffer != nullptr) {
        FreeRecordBuffer(m_fetchBuffer);
    }
    m_activeBuffer = nullptr;
    m_fetchBuffer = nullptr;
    m_calcBuffer = nullptr;
    ClearBuffers();
}

// Sets the state of an empty dataset: no record, and both ends reached at once. The buffers stay
// allocated and their contents are not touched.
void TDataSet::ClearBuffers()
{
    m_recordCount = 0;
    m_cursorOnActive = false;
    m_bof = true;
    m_eof = true;
}

bool TDataSet::Fetch(TGetMode mode)
{
    if (GetRecord(m_fetchBuffer, mode, false) != grOK) {
        // The failed read may have moved the underlying cursor, so the next UpdateCursorPos has to
        // put it back on the active record.
        m_cursorOnActive = false;
        return false;
    }
    std::swap(m_activeBuffer, m_fetchBuffer);
    ShowActiveRecord();
    return true;
}

void TDataSet::ShowActiveRecord()
{
    m_recordCount = 1;
    m_cursorOnActive = true;
    // A step over a table without calculated fields does not pay for the call.
    if (m_calcFieldsSize > 0) {
        GetCalcFields(m_activeBuffer);
    }
}

// Brings the underlying cursor back to the active record before an operation that depends on its
// position. A record flagged bfBOF or bfEOF, as Insert into an empty set and Append create them,
// has no place of its own, so the cursor goes to the matching end.
void TDataSet::UpdateCursorPos()
{
    if (m_recordCount == 0 || m_cursorOnActive) {
        return;
    }
    switch (GetBookmarkFlag(m_activeBuffer)) {
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    default:
        InternalSetToRecord(m_activeBuffer);
        break;
    }
    m_cursorOnActive = true;
}

// With exact set, the current record must be readable or an error is raised, and the active buffer
// keeps its old contents. Otherwise a neighbour will do: the current record is tried first, then
// the next, then the prior one.
void TDataSet::Resync(bool exact)
{
    if (exact) {
        m_cursorOnActive = false;
        if (GetRecord(m_fetchBuffer, gmCurrent, true) != grOK) {
            DatabaseError(SRecordNotFound, this);
        }
        std::swap(m_activeBuffer, m_fetchBuffer);
        m_recordCount = 1;
        m_cursorOnActive = true;
        GetCalcFields(m_activeBuffer);
    } else if (!Fetch(gmCurrent) && !Fetch(gmNext) && !Fetch(gmPrior)) {
        // All three reads failed, so the dataset is presented as empty.
        ClearBuffers();
    }
    DataEvent(deDataSetChange, 0);
}

// Fills lookup fields in list order and then fires OnCalcFields, so the handler can already use
// the looked-up values. The state is switched to dsCalcFields without notifying sources and is
// restored on both the normal and the exception path.
void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (m_calcFieldsSize == 0) {
        return;
    }
    const TDataSetState saved = m_state;
    m_state = dsCalcFields;
    m_calcBuffer = buffer;
    try {
        ClearCalcFields(buffer);
        for (const auto& field : m_fields.m_items) {
            if (field->FieldKind() != fkLookup || field->LookupDataSet == nullptr) {
                continue;
            }
            const std::vector<TField*> keys = GetFieldList(field->KeyFields);
            Variant key;
            // A single key is passed as a plain value; several are passed as an array in the order
            // of KeyFields.
            if (keys.size() == 1) {
                key = keys[0]->AsVariant();
            } else {
                std::vector<Variant> values;
                for (TField* k : keys) {
                    values.push_back(k->AsVariant());
                }
                key = Variant::Array(std::move(values));
            }
            field->SetAsVariant(field->LookupDataSet->Lookup(field->LookupKeyFields, key,
                                                             field->LookupResultField));
        }
        Fire(OnCalcFields, *this);
    } catch (...) {
        m_state = saved;
        throw;
    }
    m_state = saved;
}

// Repeats the operation until it succeeds or the handler gives up, so the operation must tolerate
// being run again. Only EDatabaseError reaches the handler; other exceptions pass straight
// through.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& onError)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& error) {
            if (!onError) {
                throw;
            }
            // A handler that leaves action alone gets the original error rethrown. daAbort
            // replaces it with EAbort, and any other value leads to another attempt.
            TDataAction action = daFail;
            onError(*this, error, action);
            if (action == daFail) {
                throw;
            }
            if (action == daAbort) {
                throw EAbort();
            }
        }
    }
}

// ClearBuffers drops the record count to zero, so after the fetch the count alone tells whether
// the table is empty, and m_eof follows from it. Last mirrors this from the other end.
void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalFirst();
    Fetch(gmNext);
    m_bof = true;
    m_eof = m_recordCount == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalLast();
    Fetch(gmPrior);
    m_eof = true;
    m_bof = m_recordCount == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// The end is found only by a failed read. On the second of three records, Next shows the third
// with m_eof still false; one more call sets m_eof and keeps the third record shown. The scroll
// handlers run even when m_eof was already set.
void TDataSet::Next()
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (!m_eof) {
        m_bof = false;
        UpdateCursorPos();
        if (!Fetch(gmNext)) {
            m_eof = true;
        }
        DataEvent(deDataSetScroll, 0);
    }
    DoAfterScroll();
}

void TDataSet::Prior()
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (!m_bof) {
        m_eof = false;
        UpdateCursorPos();
        if (!Fetch(gmPrior)) {
            m_bof = true;
        }
        DataEvent(deDataSetScroll, 0);
    }
    DoAfterScroll();
}

// Returns the signed number of records actually moved. From record 2 of 4, MoveBy(5) reaches
// record 4, fails on the next read, sets m_eof and returns 2; MoveBy(-5) returns -1. At most one
// of the two loops runs.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        DoBeforeScroll();
        UpdateCursorPos();
        for (; distance > 0; --distance, ++moved) {
            m_bof = false;
            if (!Fetch(gmNext)) {
                m_eof = true;
                break;
            }
        }
        for (; distance < 0; ++distance, --moved) {
            m_eof = false;
            if (!Fetch(gmPrior)) {
                m_bof = true;
                break;
            }
        }
        DataEvent(deDataSetScroll, 0);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    if (!GetCanModify()) {
        DatabaseError(SDataSetReadOnly, this);
    }
    // Both handlers run before the buffer is touched, so an exception from either leaves the
    // position as it was.
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A handler that throws in OnNewRecord undoes the insertion: the cursor is put in place
        // and a real record is read again before the error goes on.
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(false);
        throw;
    }
    // Values assigned in OnNewRecord have set this flag through deFieldChange. Clearing it lets
    // CheckBrowseMode cancel a new record that holds only such defaults instead of posting it.
    m_modified = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    InternalInitRecord(m_activeBuffer);
    ClearCalcFields(m_activeBuffer);
    // Makes UpdateCursorPos move to the end of the table when the record is posted or cancelled.
    SetBookmarkFlag(m_activeBuffer, bfEOF);
    m_recordCount = 1;
    m_bof = false;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    const bool hadRecord = m_recordCount > 0;
    TBookmark current;
    if (hadRecord) {
        // The bookmark has to be saved first, since InternalInitRecord reuses the same buffer.
        // Putting it back ties the new record to the one that was current.
        GetBookmarkData(m_activeBuffer, current);
    }
    InternalInitRecord(m_activeBuffer);
    ClearCalcFields(m_activeBuffer);
    SetBookmarkFlag(m_activeBuffer, hadRecord ? bfInserted : bfBOF);
    if (hadRecord) {
        SetBookmarkData(m_activeBuffer, current);
    }
    m_recordCount = 1;
    InternalInsert();
    EndInsertAppend();
}

// Has no effect during an edit or insert, and turns into Insert when there is no record to edit.
void TDataSet::Edit()
{
    if (m_state == dsEdit || m_state == dsInsert) {
        return;
    }
    if (m_recordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!GetCanModify()) {
        DatabaseError(SDataSetReadOnly, this);
    }
    DoBeforeEdit();
    UpdateCursorPos();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    // Calculated values are worked out again after InternalEdit has succeeded and before listeners
    // are told of the edit.
    GetCalcFields(m_activeBuffer);
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert) {
        DatabaseError(SNotEditing, this);
    }
    // Lets linked controls write their pending input into the record before BeforePost and
    // InternalPost look at it.
    DataEvent(deUpdateRecord, 0);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    UpdateCursorPos();
    // If this throws, the state is still dsEdit or dsInsert, so the record can be corrected and
    // posted again.
    CheckOperation([this] { InternalPost(); }, OnPostError);
    // Unless a source hears the state change, nothing runs before the re-read that could move
    // the cursor or change the record posted.
    const bool unheard = m_disableCount > 0 || m_dataSources.empty();
    SetState(dsBrowse);
    // The short path keeps the posted buffer and saves a read, sending the same deDataSetChange
    // that Resync would have sent.
    if (unheard && PostedBufferIsCurrent()) {
        ShowActiveRecord();
        DataEvent(deDataSetChange, 0);
    } else {
        Resync(false);
    }
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert) {
        return;
    }
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Remembered before SetState overwrites the state. Leaving an insertion brings another record
    // into view and so counts as a scroll; leaving an edit does not.
    const bool scrolls = m_state == dsInsert;
    if (scrolls) {
        DoBeforeScroll();
    }
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(false);
    DoAfterCancel();
    if (scrolls) {
        DoAfterScroll();
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // A record still being inserted is not stored yet, so deleting it means cancelling it.
    if (m_state == dsInsert || m_state == dsSetKey) {
        Cancel();
        return;
    }
    if (m_recordCount == 0) {
        DatabaseError(SDataSetEmpty, this);
    }
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    Resync(false);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    Fire(BeforeRefresh, *this);
    UpdateCursorPos();
    InternalRefresh();
    Resync(false);
    Fire(AfterRefresh, *this);
}

// Ends a pending edit so that the caller can move on: changed records are posted, unchanged ones
// are cancelled.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (m_state == dsEdit || m_state == dsInsert) {
        // Must come before the test of m_modified, because controls may write their input only now
        // and thereby set the flag.
        DataEvent(deUpdateRecord, 0);
        if (m_modified) {
            Post();
        } else {
            Cancel();
        }
    }
}

// Gives an empty bookmark when there is no record or when the active one is not flagged bfCurrent,
// as with a newly inserted record.
TBookmark TDataSet::GetBookmark()
{
    TBookmark bookmark;
    if ((m_state == dsBrowse || m_state == dsEdit || m_state == dsInsert) && m_recordCount > 0 &&
        GetBookmarkFlag(m_activeBuffer) == bfCurrent) {
        GetBookmarkData(m_activeBuffer, bookmark);
    }
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // Raises an error if the marked record cannot be read; the end flags then stay as they were
    // and AfterScroll does not fire.
    Resync(true);
    m_bof = false;
    m_eof = false;
    DoAfterScroll();
}

// Rejects the record at the first empty required field. Read-only fields and those of a kind other
// than fkData are passed over.
void TDataSet::InternalPost()
{
    for (const auto& field : m_fields.m_items) {
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
            field->IsNull()) {
            DatabaseError(platform::Format(SFieldRequired, field->DisplayName().c_str()), this);
        }
    }
}

void TDataSet::InternalHandleException()
{
    // std::current_exception yields something only while an exception is being handled, so this
    // belongs inside a catch block.
    ApplicationHandleException(std::current_exception());
}

std::unique_ptr<platform::TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode)
{
    return nullptr;
}

// Converts between a UTF-16 string and a field buffer holding a 4-byte length, counted in bytes,
// followed by the text. Longer text is cut to fit: with a DataSize of 24 there is room for (24 -
// 4) / 2 = 10 units, so 15 units are stored as 10 with length 20. DataSize must be at least 4, as
// the subtraction is unsigned.
void TDataSet::DataConvert(const TField& field, const void* source, void* dest, bool toNative)
{
    const auto capacity = static_cast<std::size_t>(field.DataSize());
    if (toNative) {
        const auto& text = *static_cast<const std::u16string*>(source);
        const std::size_t units = std::min(text.size(), (capacity - 4) / 2);
        const auto bytes = static_cast<std::uint32_t>(units * 2);
        auto* out = static_cast<std::uint8_t*>(dest);
        std::memcpy(out, &bytes, 4);
        std::memcpy(out + 4, text.data(), bytes);
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::uint32_t bytes;
    std::memcpy(&bytes, in, 4);
    // The stored length is limited by the field capacity as well, so reading stays within the
    // field whatever the length says.
    const std::size_t units = std::min<std::size_t>(bytes / 2, (capacity - 4) / 2);
    auto& text = *static_cast<std::u16string*>(dest);
    text.resize(units);
    std::memcpy(text.data(), in + 4, units * 2);
}

// Calls nest, and only the outermost one records the state that EnableControls later compares
// with. Events raised in between are dropped, not queued.
void TDataSet::DisableControls()
{
    if (m_disableCount == 0) {
        m_disabledState = m_state;
    }
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0) {
        return;
    }
    if (--m_disableCount == 0) {
        if (m_disabledState != m_state) {
            DataEvent(deUpdateState, 0);
        }
        // One refresh stands for all that was missed, sent only if the dataset was open at the
        // start and still is.
        if (m_disabledState != dsInactive && m_state != dsInactive) {
            DataEvent(deDataSetChange, 0);
        }
    }
}

// For deFieldChange, info carries a TField pointer. Calculated fields are refreshed before
// OnChange, so its handler sees current values. This part runs even while controls are disabled;
// only the sources are cut off.
void TDataSet::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (event == deFieldChange) {
        auto* field = reinterpret_cast<TField*>(info);
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
            m_modified = true;
        }
        if (m_state != dsSetKey && m_autoCalcFields && m_calcFieldsSize > 0) {
            GetCalcFields(m_activeBuffer);
        }
        if (field->OnChange) {
            field->OnChange(*field);
        }
    }
    if (m_disableCount == 0 && !m_dataSources.empty()) {
        NotifySources(event, info);
    }
}

void TDataSet::NotifySources(TDataEvent event, std::intptr_t info)
{
    if (m_dataSources.empty()) {
        return;
    }
    // A handler may detach a source; walk a copy.
    forEachOfSnapshot(m_dataSources,
                      [event, info](TDataSource* source) { source->DataEvent(event, info); });
}

// The Do methods below are the points where handlers run. The Before ones are called ahead of the
// change they announce, so an exception there prevents it.
void TDataSet::DoBeforeOpen()
{
    Fire(BeforeOpen, *this);
}
void TDataSet::DoAfterOpen()
{
    Fire(AfterOpen, *this);
}
void TDataSet::DoBeforeClose()
{
    Fire(BeforeClose, *this);
}
void TDataSet::DoAfterClose()
{
    Fire(AfterClose, *this);
}
void TDataSet::DoBeforeInsert()
{
    Fire(BeforeInsert, *this);
}
void TDataSet::DoAfterInsert()
{
    Fire(AfterInsert, *this);
}
void TDataSet::DoBeforeEdit()
{
    Fire(BeforeEdit, *this);
}
void TDataSet::DoAfterEdit()
{
    Fire(AfterEdit, *this);
}
void TDataSet::DoBeforePost()
{
    Fire(BeforePost, *this);
}
// Runs after the return to browse state, so an exception from the handler no longer undoes the
// post.
void TDataSet::DoAfterPost()
{
    Fire(AfterPost, *this);
}
void TDataSet::DoBeforeCancel()
{
    Fire(BeforeCancel, *this);
}
void TDataSet::DoAfterCancel()
{
    Fire(AfterCancel, *this);
}
void TDataSet::DoBeforeDelete()
{
    Fire(BeforeDelete, *this);
}
void TDataSet::DoAfterDelete()
{
    Fire(AfterDelete, *this);
}
void TDataSet::DoBeforeScroll()
{
    Fire(BeforeScroll, *this);
}
void TDataSet::DoAfterScroll()
{
    Fire(AfterScroll, *this);
}
// Called in state dsInsert, so the handler works on the new record.
void TDataSet::DoOnNewRecord()
{
    Fire(OnNewRecord, *this);
}

} // namespace db
