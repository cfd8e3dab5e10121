/*
 * Moves the table's cursor over the entries of its current index, decides which records are
 * visible, and reads and writes field values in the record that the dataset state selects. A fetch
 * steps m_cursorPosition to an entry that passes AcceptRecord, copies the stored record into the
 * caller's buffer and stamps the buffer with its index position, on which record numbers and later
 * repositioning rely. While a record is tested, handlers and the compiled filter see it through a
 * temporary override that RecordOfState prefers to the dataset's own buffers. RecordChecksNeeded
 * decides whether such testing is due; when it is not, the newer generation steps and counts by
 * plain arithmetic on the index.
 */
#include <cmath>
#include <cstring>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/DateTime.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

namespace {

// The dataset passes buffers around as opaque pointers. Here each one points at the start of a
// whole TdmqRecord, as AllocRecordBuffer hands it out, so the cast needs no offset.
TdmqRecord* asRecord(db::TRecordBuffer buffer)
{
    return reinterpret_cast<TdmqRecord*>(buffer);
}

bool IsNarrowText(const db::TField& field)
{
    return field.DataType() == db::ftString || field.DataType() == db::ftFixedChar;
}

// Field access reads the examined record while the scope lasts; the dataset state stays as it
// is, so no state change reaches the data sources for each record tested.
class RecordOverrideScope
{
public:
    // The former override is saved and not just cleared, so a scope opened inside another one
    // gives the outer record back when it ends.
    RecordOverrideScope(TdmqCustomMemTable& table, TdmqRecord* record)
        : m_table(table), m_previous(table.RecordOverride())
    {
        m_table.SetRecordOverride(record);
    }
    // A copy would restore the saved override a second time, possibly over one that a later scope
    // had set.
    RecordOverrideScope(const RecordOverrideScope&) = delete;
    RecordOverrideScope& operator=(const RecordOverrideScope&) = delete;
    ~RecordOverrideScope() { m_table.SetRecordOverride(m_previous); }

private:
    TdmqCustomMemTable& m_table;
    TdmqRecord* m_previous;
};

} // namespace

db::TRecordBuffer TdmqCustomMemTable::AllocRecordBuffer()
{
    return reinterpret_cast<db::TRecordBuffer>(m_store->AllocateBuffer());
}

void TdmqCustomMemTable::FreeRecordBuffer(db::TRecordBuffer& buffer)
{
    m_store->FreeRecord(asRecord(buffer), false);
    // Cleared through the reference, so the caller's pointer does not go on naming the buffer just
    // given back.
    buffer = nullptr;
}

int TdmqCustomMemTable::GetRecordSize()
{
    return static_cast<std::uint16_t>(m_store->RecordAllocSize());
}

// The cursor rests one past the last entry, so that a step back examines the last entry first:
// with 5 entries it goes to 5 and StepToPriorVisible begins at 4. On an empty index it goes to 0,
// from where no step back is possible.
void TdmqCustomMemTable::SetCursorAfterLast()
{
    m_cursorPosition = m_currentIndex->Count();
}

// The cursor moves before anything is tested, so the entry it stands on is not a candidate; from
// -1 the first one is entry 0. With force the filter applies even while Filtered is off, which is
// how FindRecord searches, and the fast path is closed.
bool TdmqCustomMemTable::StepToNextVisible(bool force)
{
    const int last = m_currentIndex->Count() - 1;
    // The older generation has no fast path: AcceptRecord decides for every entry.
    if (!kOlderGeneration && !force && !RecordChecksNeeded()) {
        if (m_cursorPosition < last) {
            ++m_cursorPosition;
            return true;
        }
        return false;
    }
    // When every remaining entry is rejected, the cursor ends on the last entry and not where it
    // began. Callers that need the old place have to restore it themselves.
    while (m_cursorPosition < last) {
        ++m_cursorPosition;
        if (AcceptRecord(m_currentIndex->Entry(m_cursorPosition), force)) {
            return true;
        }
    }
    return false;
}

// Mirror of StepToNextVisible. Entry 0 is the lower limit, so a walk that finds nothing leaves the
// cursor there.
bool TdmqCustomMemTable::StepToPriorVisible(bool force)
{
    if (!kOlderGeneration && !force && !RecordChecksNeeded()) {
        if (m_cursorPosition > 0) {
            --m_cursorPosition;
            return true;
        }
        return false;
    }
    while (m_cursorPosition > 0) {
        --m_cursorPosition;
        if (AcceptRecord(m_currentIndex->Entry(m_cursorPosition), force)) {
            return true;
        }
    }
    return false;
}

// gmNext and gmPrior step first, while gmCurrent tests the entry under the cursor; the buffer is
// written only once an entry has been settled. In gmCurrent mode every failure becomes grError,
// because reaching the beginning or the end is an outcome of a step only.
db::TGetResult TdmqCustomMemTable::GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool)
{
    db::TGetResult result = db::grOK;
    if (mode == db::gmNext) {
        result = StepToNextVisible(false) ? db::grOK : db::grEOF;
    } else if (mode == db::gmPrior) {
        result = StepToPriorVisible(false) ? db::grOK : db::grBOF;
    } else if (m_cursorPosition >= m_currentIndex->Count()) {
        result = db::grEOF;
    } else if (m_cursorPosition < 0) {
        result = db::grBOF;
    } else if ((kOlderGeneration || RecordChecksNeeded()) &&
               !AcceptRecord(m_currentIndex->Entry(m_cursorPosition), false)) {
        // A record that was accepted when the cursor reached it can fail later, for instance after
        // its filtered field was changed, so it is tested again here.
        result = db::grEOF;
    }
    if (result != db::grOK) {
        return mode == db::gmCurrent ? db::grError : result;
    }
    TdmqCommon::Guard guard(*m_store);
    TdmqRecord* source = m_currentIndex->Entry(m_cursorPosition);
    TdmqRecord* target = asRecord(buffer);
    m_store->ReadRecordInto(source, target);
    MarkFetchedAtCursor(*source, buffer);
    // This must follow the copy: the calculation reads the field values that the buffer has just
    // received and puts its results beside them.
    if (m_recalcOnFetch && CalcFieldsSize() > 0) {
        GetCalcFields(buffer);
    }
    return db::grOK;
}

// IndexPosition is what GetRecNo reports and InternalSetToRecord tries first. The flags follow the
// source except for rfStoreOwned, which is stripped because the buffer holds a copy and not the
// store's own record.
void TdmqCustomMemTable::MarkFetchedAtCursor(const TdmqRecord& source, db::TRecordBuffer buffer)
{
    TdmqRecord* target = asRecord(buffer);
    target->IndexPosition = m_cursorPosition;
    target->RecordFlags = static_cast<std::uint8_t>(source.RecordFlags & ~rfStoreOwned);
    SetBookmarkFlag(buffer, db::bfCurrent);
}

// The position in the buffer is only a hint, since the index may have changed after the fetch; it
// counts only if the entry there still has the same StoreSlot. Say slot 17 was fetched at position
// 3 and a record was then inserted before it: entry 3 now shows another slot, and the search finds
// 17 at position 4. If the search yields no position, the cursor stays put.
void TdmqCustomMemTable::InternalSetToRecord(db::TRecordBuffer buffer)
{
    const TdmqRecord* record = asRecord(buffer);
    const int at = record->IndexPosition;
    // The older generation finds the buffer's record by its slot and keeps the cursor where it
    // is when the record fails the record checks.
    if (!kOlderGeneration && at >= 0 && at < m_currentIndex->Count() &&
        m_currentIndex->Entry(at)->StoreSlot == record->StoreSlot) {
        m_cursorPosition = at;
        return;
    }
    int position = -1;
    m_currentIndex->FindRecordIDPosition(record->StoreSlot, position);
    if (position >= 0 &&
        (!kOlderGeneration || AcceptRecord(m_currentIndex->Entry(position), false))) {
        m_cursorPosition = position;
    }
}

void TdmqCustomMemTable::InternalInitRecord(db::TRecordBuffer buffer)
{
    m_store->InitRecord(asRecord(buffer));
}

// Without record checks the index count is the answer. Otherwise each call walks the whole index
// and counts the accepted records, so its cost grows with the table.
int TdmqCustomMemTable::GetRecordCount()
{
    CheckActive();
    if (!RecordChecksNeeded()) {
        return m_currentIndex->Count();
    }
    TdmqCommon::Guard guard(*m_store);
    // The records lie apart in memory: fetching a few ahead hides most of the wait for each.
    constexpr int kAhead = 8;
    int count = 0;
    // When the compiled filter is the only test and nothing can change what its field reads
    // give, it reads the records in place, as AcceptRecord would through m_filterAccess.
    const bool filterAlone = !kOlderGeneration && m_cursorOpen && Filtered() && !OnFilterRecord() &&
                             !(m_recalcOnIndex && CalcFieldsSize() > 0) &&
                             !(m_masterDetailEnabled && MasterSource() != nullptr &&
                               !MasterFields().empty() && KeyFields().Count() > 0);
    // The callback returns where a field lies in the record's data area, or -1 when its value
    // cannot be read there: the type differs from the one the filter expects, the field has no
    // number in the store, it is being validated, or its data is kept out of line or by reference.
    // When no in-place filter results, the loop falls back on AcceptRecord.
    const std::optional<TdmqInPlaceFilter> inPlace =
        !filterAlone ? std::nullopt
                     : m_filterTree.BindInPlace([this](int handle, db::TFieldType type) {
                           const db::TField& field = Fields()[handle];
                           const int fieldNo = field.FieldNo();
                           if (field.DataType() != type || fieldNo < 1 || field.Validating() ||
                               (m_store->FieldStorageFlags(fieldNo - 1) &
                                (sfOutOfLine | sfByReference)) != 0) {
                               return -1;
                           }
                           return m_store->FieldOffset(fieldNo - 1);
                       });
    // The in-place route bypasses AcceptRecord, so it has to repeat the test for deleted records
    // itself. Both routes must give the same count.
    const bool hideDeleted = !m_store->EnableVersioning();
    for (int i = 0; i < m_currentIndex->Count(); ++i) {
        // The entry ahead must exist before its address is taken. With 20 entries, i = 11 still
        // prefetches entry 19, and from 12 on nothing is fetched ahead.
        if (i + kAhead < m_currentIndex->Count()) {
            const auto* ahead = reinterpret_cast<const char*>(m_currentIndex->Entry(i + kAhead));
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        TdmqRecord* record = m_currentIndex->Entry(i);
        const bool accepted = inPlace ? !(hideDeleted && record->ChangeStatus == db::usDeleted) &&
                                            inPlace->Matches(record->DataArea())
                                      : AcceptRecord(record, false);
        count += accepted ? 1 : 0;
    }
    return count;
}

// Record numbers are one-based positions in the index and not ranks among visible records: if a
// filter hides the first three entries, the first visible record is number 4. Without a usable
// record the result is -1.
int TdmqCustomMemTable::GetRecNo()
{
    const TdmqRecord* active = asRecord(ActiveBuffer());
    if (State() == db::dsInactive || active == nullptr || IsEmpty() || active->IndexPosition < 0) {
        return -1;
    }
    return active->IndexPosition + 1;
}

void TdmqCustomMemTable::SetRecNoValue(int value)
{
    CheckActive();
    // A pending edit is settled first: the re-read below would replace its buffer.
    CheckBrowseMode();
    const int current = GetRecNo();
    // A number out of range, or the one already current, is ignored without an error or scroll
    // events.
    if (value == current || value < 1 || value > m_currentIndex->Count()) {
        return;
    }
    // The older generation always moves through the framework.
    if (kOlderGeneration || RecordChecksNeeded()) {
        MoveBy(value - current);
    } else {
        // With all entries visible, the number leads straight to its entry: 5 becomes position 4.
        // The scroll events are fired by hand because no framework move does it here.
        DoBeforeScroll();
        m_cursorPosition = value - 1;
        // The dataset must forget which of its buffers matched the cursor before Resync reads
        // again around the new position.
        CursorPosChanged();
        Resync(false);
        DoAfterScroll();
    }
    CursorPosChanged();
}

bool TdmqCustomMemTable::GetIsIndexField(const db::TField& field)
{
    return m_indexFieldList.IndexOfField(&field) >= 0;
}

// The first test that fails ends the work, and the calculated fields come before the handler and
// the filter because both may read them. force switches on the handler and the filter regardless
// of Filtered; the deleted and master key tests apply either way.
bool TdmqCustomMemTable::AcceptRecord(TdmqRecord* record, bool force)
{
    if (!force && !RecordChecksNeeded()) {
        return true;
    }
    // The older generation rejects a deleted record before it computes anything for it.
    if (kOlderGeneration && record->ChangeStatus == db::usDeleted) {
        return false;
    }
    if (m_recalcOnIndex && CalcFieldsSize() > 0) {
        // The override and the buffer argument name the same stored record, so field reads during
        // the calculation concern this record and not the active one.
        RecordOverrideScope scope(*this, record);
        GetCalcFields(reinterpret_cast<db::TRecordBuffer>(record));
    }
    if (record->ChangeStatus == db::usDeleted && !m_store->EnableVersioning()) {
        return false;
    }
    // The master key is compared only when the link is complete: enabled, with a source, master
    // fields and key fields. An incomplete link hides nothing.
    if (m_masterDetailEnabled && MasterSource() != nullptr && !MasterFields().empty() &&
        KeyFields().Count() > 0 && !MatchesMasterKey(record)) {
        return false;
    }
    if (!(Filtered() || force)) {
        return true;
    }
    if (OnFilterRecord()) {
        RecordOverrideScope scope(*this, record);
        // Starting from true means that a handler which leaves the argument alone accepts the
        // record. Acceptance is not final, as the compiled filter below must agree too.
        bool accept = true;
#if DMQ_OLDER_GENERATION
        OnFilterRecord()(*this, accept);
#else
        CallOnFilterRecord(*this, accept);
#endif
        if (!accept) {
            return false;
        }
    }
    return RecordMatchesFilter(record);
}

// The filter tree gets its values through m_filterAccess, which is not told the record; the
// override is what points those reads at it.
bool TdmqCustomMemTable::RecordMatchesFilter(TdmqRecord* record)
{
    TdmqCommon::Guard guard(*m_store);
    RecordOverrideScope scope(*this, record);
    return m_filterTree.Matches(m_filterAccess);
}

// Shortcut for integer operands that reads the record's bytes directly. It hands over to the
// general access when no record is overridden, the cursor is closed, the field has no store number
// or is being validated, or the value is not held in line.
bool TdmqCustomMemTable::RecordFilterAccess::FilterFieldInteger(int handle, std::int32_t& value)
{
    const db::TField& field = m_table.Fields()[handle];
    const TdmqRecord* record = m_table.m_recordOverride;
    const int fieldNo = field.FieldNo();
    if (record == nullptr || !m_table.m_cursorOpen || fieldNo < 1 || field.Validating() ||
        (m_table.m_store->FieldStorageFlags(fieldNo - 1) & (sfOutOfLine | sfByReference)) != 0) {
        return TdmqDataSetFilterAccess::FilterFieldInteger(handle, value);
    }
    const std::uint8_t* data = record->DataArea() + m_table.m_store->FieldOffset(fieldNo - 1);
    // The byte before the value tells whether there is one. Zero means null, reported as false
    // with value left untouched.
    if (data[0] == 0) {
        return false;
    }
    // The width and sign follow the field type: the bytes FF FF give -1 for a smallint and 65535
    // for a word. The value starts one byte after the flag and may be unaligned, hence memcpy.
    switch (field.DataType()) {
    case db::ftSmallint: {
        std::int16_t small;
        std::memcpy(&small, data + 1, 2);
        value = small;
        break;
    }
    case db::ftWord: {
        std::uint16_t word;
        std::memcpy(&word, data + 1, 2);
        value = word;
        break;
    }
    default:
        std::memcpy(&value, data + 1, 4);
        break;
    }
    return true;
}

// Collects the reasons for which a record might be hidden. Filtered alone does not count when
// there is no handler and no filter was compiled or failed, so the fast paths remain open. Kept
// deleted records count even when versioning will show them.
bool TdmqCustomMemTable::ComputeRecordChecks()
{
    TdmqCommon::Guard guard(*m_store);
    // A failed compile filters too: it hides every record rather than showing them all.
    const bool filtering =
        Filtered() && (OnFilterRecord() || m_filterTree.Compiled() || m_filterTree.Failed());
    const bool masterDetail = m_masterDetailEnabled && MasterSource() != nullptr &&
                              !MasterFields().empty() && m_masterKeyRecord != nullptr;
    return m_store->DeletedKeptCount() > 0 || filtering || masterDetail;
}

#if !DMQ_OLDER_GENERATION
// The result is stored so that it need not be worked out for each record. It goes stale when the
// filter, the handler, the master link or the number of kept deleted records changes, and this
// must then run again.
void TdmqCustomMemTable::UpdateNeedsRecordChecks()
{
    m_needsRecordChecks = ComputeRecordChecks();
}
#endif

// Searches by the filter even if Filtered is off. Without restart the search starts beyond the
// active record, so that record itself is not found again.
bool TdmqCustomMemTable::FindRecord(bool restart, bool goForward)
{
    CheckBrowseMode();
    DoBeforeScroll();
    bool found = false;
    // The index cursor may stand away from the active record after buffered reads, so it is
    // aligned before stepping. Marking the position as changed matters for a miss as well: the
    // steps have then moved the cursor without a resync, and the dataset must realign it before
    // the next move.
    UpdateCursorPos();
    CursorPosChanged();
    if (goForward) {
        if (restart) {
            SetCursorBeforeFirst();
        }
        found = StepToNextVisible(true);
    } else {
        if (restart) {
            SetCursorAfterLast();
        }
        found = StepToPriorVisible(true);
    }
    if (found) {
        Resync(true);
    }
    DoAfterScroll();
    return found;
}

// For callers that do not hold the store's guard yet. Code already under it calls RecordOfState
// directly.
TdmqRecord* TdmqCustomMemTable::ActiveRecordOfState()
{
    TdmqCommon::Guard guard(*m_store);
    return RecordOfState();
}

// The override wins over every state, which lets field reads work on a tested record while the
// dataset stays in browse. Null means that there is no record to work on, and callers treat it as
// no value.
TdmqRecord* TdmqCustomMemTable::RecordOfState()
{
    if (m_recordOverride != nullptr) {
        return m_recordOverride;
    }
    TdmqRecord* active = asRecord(ActiveBuffer());
    switch (State()) {
    case db::dsBrowse:
        return IsEmpty() ? nullptr : active;
    case db::dsEdit:
    case db::dsInsert:
    case db::dsNewValue:
    case db::dsCurValue:
    case db::dsBlockRead:
        return active;
    case db::dsCalcFields:
        return asRecord(CalcBuffer());
    case db::dsOldValue: {
        // A buffer without a store slot has no earlier version to look up, so its own values serve
        // as the old ones. The same holds when the slot yields no version.
        if (active == nullptr || active->StoreSlot < 0) {
            return active;
        }
        TdmqRecord* oldest = m_store->OldestVersionInSlot(active->StoreSlot);
        return oldest != nullptr ? oldest : active;
    }
    default:
        return nullptr;
    }
}

bool TdmqCustomMemTable::GetFieldData(const db::TField& field, void* buffer)
{
    TdmqCommon::Guard guard(*m_store);
    if (!m_cursorOpen) {
        return false;
    }
    TdmqRecord* record = RecordOfState();
    if (record == nullptr) {
        return false;
    }
    return m_store->GetRecordFieldData(*record, field, buffer, *this);
}

// A field being validated is left out because its value is then the one under test and not the one
// in the record.
bool TdmqCustomMemTable::FieldTextReadable(const db::TField& field) const
{
    return (IsNarrowText(field) || field.IsBlob()) && !field.Validating() &&
           field.DataSet() == this;
}

// Returns true when text is the final answer, an empty view standing for no value, and false when
// the caller must read the field the ordinary way. The view borrows the bytes and copies nothing,
// so it holds only while the stored value stays unchanged.
bool TdmqCustomMemTable::StoredFieldText(const TdmqRecord& record, const db::TField& field,
                                         std::string_view& text) const
{
    if (IsNarrowText(field)) {
        return m_store->GetRecordFieldText(record, field, text);
    }
    if (field.FieldNo() < 1 ||
        (m_store->FieldStorageFlags(field.FieldNo() - 1) & sfOutOfLine) == 0) {
        text = {};
        return true;
    }
    // With a handler for decompression the stored bytes are not the text itself, so they must not
    // be handed out raw.
    if (OnDecompressBlobStream) {
        return false;
    }
    const TdmqValueBuffer* value = m_store->OutOfLineValue(record, field);
    text = value != nullptr
               ? std::string_view(reinterpret_cast<const char*>(ValueBufferBytes(value)),
                                  ValueBufferLength(value))
               : std::string_view();
    return true;
}

// False sends the caller to the ordinary read; a missing record is a full answer, namely empty
// text. The guard ends with this call while the view lives on, so a caller on a shared store needs
// a TStoreLockScope around both the call and its use of the text.
bool TdmqCustomMemTable::GetFieldText(const db::TField& field, std::string_view& text)
{
    if (!FieldTextReadable(field)) {
        return false;
    }
    TdmqCommon::Guard guard(*m_store);
    // The blob stream that AsString reads a blob through does not ask for an open cursor.
    const TdmqRecord* record = IsNarrowText(field) && !m_cursorOpen ? nullptr : RecordOfState();
    if (record == nullptr) {
        text = {};
        return true;
    }
    return StoredFieldText(*record, field, text);
}

// Tells whether steps can be skipped without losing any of the effects listed below. Attached data
// sources do no harm while controls are disabled or the store's events are muted.
bool TdmqCustomMemTable::StepsAreQuiet() const
{
    // Each Next settles an edit, fires the scroll events, sends its data events to the data
    // sources and fetches the calculated fields; a step's record checks call OnFilterRecord.
    return m_cursorOpen && State() == db::dsBrowse && !BeforeScroll && !AfterScroll &&
           (!HasDataSources() || ControlsDisabled() || m_store->EventsMuted()) &&
           CalcFieldsSize() == 0 && !(Filtered() && OnFilterRecord()) &&
           m_recordOverride == nullptr;
}

// Reads the visited stored record directly, whatever record the dataset state would select.
bool TdmqCustomMemTable::TScanRecord::Data(const db::TField& field, void* buffer) const
{
    return m_table.m_store->GetRecordFieldData(m_record, field, buffer, m_table);
}

int TdmqCustomMemTable::InLineDataOffset(const db::TField& field, std::size_t size) const
{
    return m_store->InLineValueOffset(field, size);
}

// Shows visit each accepted record after the current one without a dataset step for each. NotQuiet
// means the caller has to step with Next itself, and NoneAfter that no accepted record follows.
// Stopped leaves the table on the record for which visit returned true, Passed on the last one
// visited.
TdmqCustomMemTable::TScanEnd
TdmqCustomMemTable::ScanForward(const std::function<bool(const TScanRecord&)>& visit)
{
    if (!StepsAreQuiet()) {
        return TScanEnd::NotQuiet;
    }
    if (Eof()) {
        return TScanEnd::NoneAfter;
    }
    TdmqCommon::Guard guard(*m_store);
    // The walk starts from m_cursorPosition, which must first be brought to the active record, or
    // records would be skipped or repeated.
    UpdateCursorPos();
    // The records lie apart in memory: fetching a few ahead hides most of the wait for each.
    constexpr int kAhead = 8;
    const int count = m_currentIndex->Count();
    // From the entry before it, Next reaches a record as the last of the steps would.
    const auto moveTo = [this](int position) {
        // One real step stands for the whole walk: to rest on entry 7 the cursor is put on 6 and
        // Next is called once.
        m_cursorPosition = position - 1;
        Next();
    };
    // Whether the records need checks stays as it is through a quiet walk: visit leaves the
    // table alone, and a record's check changes neither the filter, the master link nor the
    // deleted records kept.
    const bool checks = RecordChecksNeeded();
    int passed = -1;
    for (int position = m_cursorPosition + 1; position < count; ++position) {
        if (position + kAhead < count) {
            const auto* ahead =
                reinterpret_cast<const char*>(m_currentIndex->Entry(position + kAhead));
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        TdmqRecord* record = m_currentIndex->Entry(position);
        if (checks) {
            bool accepted = false;
            try {
                accepted = AcceptRecord(record, false);
            } catch (...) {
                // The exception is not passed on from here. If nothing was visited yet, the caller
                // is told to step normally and meets the failing record that way. Otherwise the
                // walk ends as Passed on the last visited record, and the next step from there
                // tests the failing one again.
                if (passed < 0) {
                    return TScanEnd::NotQuiet;
                }
                break;
            }
            if (!accepted) {
                continue;
            }
        }
        if (visit(TScanRecord(*this, *record))) {
            moveTo(position);
            return TScanEnd::Stopped;
        }
        // Marks the last record visited, not the last examined. If entries 3 and 4 are accepted
        // and 5 is rejected, the table comes to rest on 4.
        passed = position;
    }
    if (passed < 0) {
        return TScanEnd::NoneAfter;
    }
    moveTo(passed);
    return TScanEnd::Passed;
}

// Holds the store's lock across several calls, for as long as the scope lives. It keeps a
// reference to the store, which must therefore outlive it.
TdmqCustomMemTable::TStoreLockScope::TStoreLockScope(TdmqCustomMemTable& table)
    : m_store(table.Store())
{
    m_store.LockStore();
}

TdmqCustomMemTable::TStoreLockScope::~TStoreLockScope()
{
    m_store.UnlockStore();
}

// A closed cursor or a missing record makes the call a silent no-op, whereas a state that allows
// no writing or a read-only refusal raises an error. m_ignoreReadOnly lifts the read-only refusal
// but not the test of the state.
void TdmqCustomMemTable::SetFieldData(db::TField& field, const void* buffer)
{
    if (!m_cursorOpen) {
        return;
    }
    TdmqCommon::Guard guard(*m_store);
    switch (State()) {
    case db::dsEdit:
    case db::dsInsert:
    case db::dsSetKey:
    case db::dsCalcFields:
    case db::dsFilter:
    case db::dsNewValue:
    case db::dsInternalCalc:
        break;
    default:
        db::DatabaseError(db::SNotEditing, this);
    }
    TdmqRecord* record = RecordOfState();
    if (record == nullptr) {
        return;
    }
    // The older generation lets the set-key state write a read-only field, not a read-only
    // table.
    const bool setKey = State() == db::dsSetKey;
    const bool refused = kOlderGeneration ? m_readOnly || (!setKey && field.ReadOnly())
                                          : !setKey && (m_readOnly || field.ReadOnly());
    if (!m_ignoreReadOnly && refused) {
        db::DatabaseError(platform::Format(db::SFieldReadOnly, field.DisplayName().c_str()), this);
    }
    // Validation comes before the store is touched, so a validator that throws leaves the old
    // value in the record. Lookup fields are not validated.
    if (field.FieldKind() != db::fkLookup) {
        field.Validate(buffer);
    }
    m_store->SetRecordFieldData(*record, field, buffer, *this);
    // Values written in these states are not edits of the current record. A change notice sent
    // while calculating could start the calculation anew.
    if (State() != db::dsCalcFields && State() != db::dsFilter && State() != db::dsNewValue) {
        DataEvent(db::deFieldChange, reinterpret_cast<std::intptr_t>(&field));
    }
}

db::TUpdateStatus TdmqCustomMemTable::UpdateStatus()
{
    const TdmqRecord* record = ActiveRecordOfState();
    // Having no record counts as unmodified, not as an error.
    return record != nullptr ? static_cast<db::TUpdateStatus>(record->ChangeStatus)
                             : db::usUnmodified;
}

// Converts the value to the field's native layout in a zeroed scratch buffer and lets the store
// write it. Unlike SetFieldData it checks neither state nor read-only flags, validates nothing and
// sends no change event. A null or empty value is stored by passing a null pointer.
void TdmqCustomMemTable::StoreVariantInField(TdmqRecord* record, db::TField& field,
                                             const db::Variant& value)
{
    TdmqCommon::Guard guard(*m_store);
    if (record == nullptr) {
        return;
    }
    if (value.IsNull() || value.IsEmpty()) {
        m_store->SetRecordFieldData(*record, field, nullptr, *this);
        return;
    }
    // Room for the native value, zeroed; most values fit on the stack.
    const auto size = static_cast<std::size_t>(std::max(16, field.DataSize() + 8));
    // The minimum of 16 bytes gives room for fixed-size values whatever the field reports. A data
    // size of 1032 makes 1040 and still fits here, while 1033 goes to the heap.
    std::uint8_t onStack[1040];
    std::vector<std::uint8_t> onHeap;
    std::uint8_t* native = onStack;
    if (size > sizeof onStack) {
        onHeap.resize(size);
        native = onHeap.data();
    }
    std::memset(native, 0, size);
    const auto put = [&](const auto& v) { std::memcpy(native, &v, sizeof v); };
    // Numeric and date kinds are taken as date values directly; anything else is parsed from its
    // text.
    const auto dateTime = [&]() {
        switch (value.kind()) {
        case db::Variant::Kind::Integer:
        case db::Variant::Kind::Int64:
        case db::Variant::Kind::Double:
        case db::Variant::Kind::Date:
            return value.AsDateTime();
        default:
            return platform::StrToDateTime(value.AsString());
        }
    };
    // The older generation converts no BCD, WideString or Guid value: like any type not listed,
    // the field keeps its bytes.
    switch (field.DataType()) {
    case db::ftString:
    case db::ftFixedChar:
#if !DMQ_OLDER_GENERATION
    case db::ftGuid:
#endif
    {
        const std::string whole = value.AsString();
        // text refers to the characters of whole, which is why whole is kept in a named string
        // until the copy is done. The zeroed bytes after the copied text terminate it.
        const std::string_view text =
            platform::utf8Left(whole, static_cast<std::size_t>(field.Size()));
        std::memcpy(native, text.data(), text.size());
        m_store->SetRecordFieldData(*record, field, native, *this);
        return;
    }
    case db::ftSmallint:
    case db::ftWord:
        // One cast serves both types because only the 16 bits matter: 40000 becomes -25536 here,
        // and a word field reads the same bits back as 40000.
        put(static_cast<std::int16_t>(value.AsInteger()));
        break;
    case db::ftInteger:
    case db::ftAutoInc:
        put(value.AsInteger());
        break;
    case db::ftBoolean:
        put(static_cast<std::uint16_t>(value.AsBoolean() ? 1 : 0));
        break;
    case db::ftFloat:
    case db::ftCurrency:
        put(value.AsDouble());
        break;
#if !DMQ_OLDER_GENERATION
    case db::ftBCD:
        put(db::CurrToBCD(value.AsCurrency()));
        break;
#endif
    case db::ftDate:
        put(platform::DateTimeToTimeStamp(dateTime()).Date);
        break;
    case db::ftTime:
        put(platform::DateTimeToTimeStamp(dateTime()).Time);
        break;
    case db::ftDateTime:
        put(platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(dateTime())));
        break;
    case db::ftLargeint:
        put(static_cast<std::int64_t>(std::llround(value.AsDouble())));
        break;
    case db::ftTimeStamp:
        put(db::DateTimeToSQLTimeStamp(dateTime()));
        break;
#if !DMQ_OLDER_GENERATION
    case db::ftWideString: {
        std::u16string text = platform::utf8ToUtf16(value.AsString());
        if (text.size() > static_cast<std::size_t>(field.Size())) {
            text.resize(static_cast<std::size_t>(field.Size()));
        }
        // Two bytes for each UTF-16 unit and four more: ten units need 24 bytes. The buffer grows
        // if that exceeds the size estimated from the field.
        const std::size_t needed = 4 + 2 * text.size();
        if (needed > size) {
            // Contents on the stack are carried over before growing; a heap buffer keeps its own.
            // Growing may move the storage, so native has to be taken afresh afterwards.
            if (native == onStack) {
                onHeap.assign(onStack, onStack + size);
            }
            onHeap.resize(needed);
            native = onHeap.data();
        }
        WideTextToValue(text, native);
        break;
    }
#endif
    default:
        m_store->KeepInLineBytes(*record, field);
        return;
    }
    m_store->SetRecordFieldData(*record, field, native, *this);
}

// Fields and array elements are paired by position, starting at 0, and elements beyond the field
// list are ignored. A single value is allowed for one field only: with two fields it raises
// SMoreFieldsThanValues. The shape of the arguments is checked before the first store, so a
// refusal there leaves the record as it was.
void TdmqCustomMemTable::FillKeyRecord(TdmqRecord* record, const std::string& fieldNames,
                                       const db::Variant& values)
{
    TdmqFieldList list;
    BuildFieldList(*this, list, fieldNames);
    if (values.IsArray() && values.DimCount() > 1) {
        throw EMemTableError(SInvalidDimensionCount);
    }
    if (!values.IsArray() && list.Count() > 1) {
        throw EMemTableError(SMoreFieldsThanValues);
    }
    if (list.Count() == 0) {
        throw EMemTableError(SNoFields);
    }
    if (!values.IsArray()) {
        StoreVariantInField(record, *list[0].Field, values);
        return;
    }
    for (int i = 0; i < list.Count(); ++i) {
        StoreVariantInField(record, *list[i].Field, values.Element(i));
    }
}

} // namespace DMQ_NAMESPACE
