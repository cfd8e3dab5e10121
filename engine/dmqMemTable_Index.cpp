/*
 * Keeps ordered lists of record pointers over the table's store and holds them in step as records
 * change. TdmqIndexEntries stores the pointers with a movable gap, which makes runs of nearby
 * inserts and deletes cheap. TdmqIndex fills its entries from the store slots, sorts them by key
 * or by record serial, and finds keys and records by bisecting when the order allows it and by
 * scanning otherwise. TdmqIndexes owns the indexes, picks one for a search, checks unique keys and
 * passes each store change on through ReflectChange. The sorted, append-ordered and stale flags
 * decide which of these shortcuts may be used, so code that disturbs an order has to update them.
 */
#include <algorithm>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

bool sameTextAscii(std::string_view a, std::string_view b)
{
    // Folds the letters A to Z alone; other bytes must match exactly, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Up to this many entries a key search scans instead of bisecting, and a search by field list does
// not look for a better index.
constexpr int kScanLimit = 20;

// Notes a step of a broadcast, so that a failing change can be taken back.
void journal(TdmqCustomMemTable& table, TdmqIndex& index, TdmqRecord* record, int removedAt,
             int insertedAt)
{
    // A position of -1 means that half of the step did not happen: an insert has no removedAt, a
    // delete no insertedAt. Nothing is noted while the store keeps no journal.
    if (std::vector<TdmqIndexChange>* changes = table.Store().IndexJournal()) {
        changes->push_back({&index, record, removedAt, insertedAt});
    }
}
// FindRecordPosition bisects only above this many entries.
constexpr int kRecordBisectLimit = kOlderGeneration ? 20 : 5;

// Leaves the store lock and reports the closing progress on every path.
class SearchScope
{
public:
    SearchScope(TdmqCustomMemTable& table, TdmqProgressCode code)
        : m_table(table), m_code(code), m_guard(table.Store())
    {}
    ~SearchScope()
    {
        // The guard is a member, so it is destroyed after this body and the closing progress is
        // still reported under the lock. An exception must not leave a destructor, hence the
        // detour to the application's handler.
        try {
            m_table.ReportProgress(100, m_code);
        } catch (...) {
            db::ApplicationHandleException(std::current_exception());
        }
    }

private:
    TdmqCustomMemTable& m_table;
    TdmqProgressCode m_code;
    TdmqCommon::Guard m_guard;
};

} // namespace

// Entries lie in slots 0 to m_gapStart - 1 and from m_gapEnd on; the free slots between them are
// moved so that they begin at the given entry index. With 5 entries in 8 slots and the gap at 3 to
// 5, moving to 1 shifts slots 1 and 2 to 4 and 5 and leaves the gap at 1 to 3. The gap keeps its
// size.
void TdmqIndexEntries::MoveGap(std::size_t position)
{
    const std::size_t gap = m_gapEnd - m_gapStart;
    if (position < m_gapStart) {
        std::move_backward(m_items.begin() + static_cast<std::ptrdiff_t>(position),
                           m_items.begin() + static_cast<std::ptrdiff_t>(m_gapStart),
                           m_items.begin() + static_cast<std::ptrdiff_t>(m_gapEnd));
    } else if (position > m_gapStart) {
        std::move(m_items.begin() + static_cast<std::ptrdiff_t>(m_gapEnd),
                  m_items.begin() + static_cast<std::ptrdiff_t>(position + gap),
                  m_items.begin() + static_cast<std::ptrdiff_t>(m_gapStart));
    }
    m_gapStart = position;
    m_gapEnd = position + gap;
}

void TdmqIndexEntries::Insert(int index, TdmqRecord* record)
{
    const auto position = static_cast<std::size_t>(index);
    // An empty gap means every slot is used and the entries lie in one piece, so the slots added
    // at the end can become the new gap. Capacity goes from 0 to 16 and then doubles.
    if (m_gapStart == m_gapEnd) {
        const std::size_t count = m_items.size();
        const std::size_t grown = std::max<std::size_t>(16, count * 2);
        m_items.resize(grown);
        m_gapStart = count;
        m_gapEnd = grown;
    }
    MoveGap(position);
    m_items[m_gapStart++] = record;
    ++m_singleChanges;
}

void TdmqIndexEntries::Delete(int index)
{
    // With the gap directly in front of the entry, widening it by one slot swallows the entry. The
    // record itself is not freed.
    MoveGap(static_cast<std::size_t>(index));
    ++m_gapEnd;
    ++m_singleChanges;
}

void TdmqIndexEntries::Clear()
{
    m_items.clear();
    m_gapStart = 0;
    m_gapEnd = 0;
    ++m_rebuilds;
}

void TdmqIndexEntries::Reserve(int count)
{
    const auto wanted = static_cast<std::size_t>(count);
    const auto used = static_cast<std::size_t>(Count());
    if (wanted <= m_items.size()) {
        return;
    }
    // The gap goes to the end first, so that the new slots simply extend it. Capacity is never
    // reduced here.
    MoveGap(used);
    m_items.resize(wanted);
    m_gapEnd = wanted;
}

// Hands out raw slots to be written from the front. The gap bounds do not fit the array until
// EndFill is called with the number written, so the entries must not be read or changed in
// between.
TdmqRecord** TdmqIndexEntries::BeginFill(int count)
{
    m_items.resize(static_cast<std::size_t>(count));
    return m_items.data();
}

void TdmqIndexEntries::EndFill(int written)
{
    m_gapStart = static_cast<std::size_t>(written);
    m_gapEnd = m_items.size();
}

// Closes the entries up into one run, so the first Count() slots can be sorted in place. Handing
// out the array counts as a rebuild because the caller can reorder it. A later growth of the array
// invalidates the pointer.
TdmqRecord** TdmqIndexEntries::Data()
{
    MoveGap(static_cast<std::size_t>(Count()));
    ++m_rebuilds;
    return m_items.data();
}

TdmqIndex::TdmqIndex(std::string name, TdmqCustomMemTable& table, std::string fieldNames,
                     TdmqMemTableCompareOptions options, bool sortedKind, bool internal)
    : m_name(std::move(name)), m_table(table), m_fieldNames(std::move(fieldNames)),
      m_sortedKind(sortedKind), m_internal(internal)
{
    // Over an empty store there is nothing to put in order; otherwise the index stays unsorted
    // until it is refreshed.
    m_sorted = table.Store().SlotCount() == 0;
    table.BuildFieldList(table, m_fieldList, m_fieldNames);
    m_options = options;
    struct Pair
    {
        TdmqMemTableCompareOptions option;
        TdmqifoOptions fieldOption;
    };
    static constexpr Pair kPairs[] = {
        {mtcoDescending, mtifoDescending},     {mtcoCaseInsensitive, mtifoCaseInsensitive},
        {mtcoPartialKey, mtifoPartial},        {mtcoIgnoreNullKey, mtifoIgnoreNull},
        {mtcoIgnoreLocale, mtifoIgnoreLocale},
    };
    // Each index-wide option is passed down to all the fields named for the index, because
    // comparisons read their options from the field list.
    for (const Pair& pair : kPairs) {
        if ((options & pair.option) != 0) {
            table.SetFieldListOption(m_fieldList, pair.fieldOption, m_fieldNames);
        }
    }
}

#if !DMQ_OLDER_GENERATION
std::unique_ptr<TdmqIndex> TdmqIndex::CreateFromIndexDef(const db::TIndexDef& def,
                                                         TdmqCustomMemTable& table)
{
    const TdmqMemTableCompareOptions options = IndexOptionsToCompareOptions(def.Options);
    // Built with no options, since the constructor would give them to all the fields. The real set
    // is stored afterwards and the two per-field options go just to the fields the definition
    // names: with Fields "A;B" and DescFields "B", only B sorts descending.
    auto index = std::make_unique<TdmqIndex>(def.Name, table, def.Fields, 0, true, false);
    index->m_options = options;
    if ((options & mtcoDescending) != 0) {
        table.SetFieldListOption(index->m_fieldList, mtifoDescending, def.DescFields);
    }
    if ((options & mtcoCaseInsensitive) != 0) {
        table.SetFieldListOption(index->m_fieldList, mtifoCaseInsensitive, def.CaseInsFields);
    }
    return index;
}
#endif

TdmqIndex::~TdmqIndex()
{
    ClearEntries();
}

// Compares by the given list, or by the index's own when list is null. Searches pass tieBreak
// false, so that equal keys give 0; sorting passes true to settle the order among equals.
int TdmqIndex::CompareKeys(const TdmqFieldList* list, const TdmqRecord* a, const TdmqRecord* b,
                           bool tieBreak, bool partial) const
{
    const TdmqFieldList& fields = list != nullptr ? *list : m_fieldList;
    int result = m_table.Store().CompareRecordFields(fields, 0, a, b, false, partial, 0);
    if (result != 0 || !tieBreak) {
        return result;
    }
    // Equal keys: a record without an index position goes before one that has it, and two without
    // go by store slot. Two that both have a position stay equal. For a at -1 and b at 4 this
    // gives -1, or 1 when the first field is descending.
    if (a->IndexPosition < 0 && b->IndexPosition < 0) {
        result = a->StoreSlot < b->StoreSlot ? -1 : (a->StoreSlot > b->StoreSlot ? 1 : 0);
    } else if (a->IndexPosition < 0) {
        result = -1;
    } else if (b->IndexPosition < 0) {
        result = 1;
    }
    if (fields.Count() > 0 && (fields[0].FieldOptions & mtifoDescending) != 0) {
        result = -result;
    }
    return result;
}

// Entries include records the table hides, so visibility is tested per search. The test is skipped
// while the table needs no record checks.
bool TdmqIndex::Visible(TdmqRecord* record) const
{
    return !m_table.RecordChecksNeeded() || m_table.AcceptRecord(record, false);
}

// Tries entries lo to hi in turn and so needs no order for an exact match. With nearest it also
// stops at the first entry that sorts after the key: among 10, 20, 30 the key 25 stops at position
// 2. A miss gives hi + 1, and result keeps the last comparison made.
void TdmqIndex::ScanKey(const TdmqFieldList* list, const TdmqRecord* key, bool nearest,
                        bool respectVisibility, int lo, int hi, int& position, bool& found,
                        int& result)
{
    found = false;
    result = 0;
    for (int i = lo; i <= hi; ++i) {
        if (i % 100 == 0) {
            // Share of the range done so far: at entry 200 of a range from 0 to 399 it reports 50.
            m_table.ReportProgress(static_cast<int>(static_cast<double>(i - lo) /
                                                    static_cast<double>(hi - lo + 1) * 100),
                                   mtpcSearch);
        }
        TdmqRecord* entry = m_entries[i];
        const int c = CompareKeys(list, key, entry, false, nearest);
        result = c;
        if ((c == 0 && (!respectVisibility || Visible(entry))) || (nearest && c < 0)) {
            position = i;
            found = true;
            return;
        }
    }
    position = hi + 1;
}

// Needs entries sorted by the key. On a miss, position is where the key would be inserted: for 25
// among 10, 20, 30, lo ends at 2 with found false. Callers that insert use position regardless of
// found.
void TdmqIndex::BisectKey(const TdmqFieldList* list, const TdmqRecord* key, bool nearest,
                          bool respectVisibility, int& position, bool& found, int& result)
{
    found = false;
    result = 0;
    const int n = m_entries.Count();
    int lo = 0;
    int hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareKeys(list, key, m_entries[mid], false, false);
        result = c;
        if (c < 0) {
            hi = mid - 1;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            // Any entry of an equal run can be hit first, so step back to the start of the run. In
            // 10, 20, 20, 20, 30 the key 20 hits index 2, the walk stops at index 0 and lo becomes
            // 1.
            int i = mid - 1;
            while (i >= 0 && CompareKeys(list, key, m_entries[i], false, nearest) == 0) {
                --i;
            }
            if (i >= 0 || mid == 0) {
                lo = i + 1;
            }
            result = 0;
            found = true;
            break;
        }
    }
    if (m_table.RecordChecksNeeded() && lo >= 0 && lo < n && respectVisibility &&
        !Visible(m_entries[lo])) {
        // Skip hidden matches up to the end of the bisected range (the older generation: of
        // the index).
        found = false;
        if (kOlderGeneration) {
            hi = n - 1;
        }
        for (++lo; lo <= hi; ++lo) {
            TdmqRecord* entry = m_entries[lo];
            const int c = CompareKeys(list, key, entry, false, nearest);
            if (Visible(entry) && (c == 0 || (nearest && c < 0))) {
                result = c;
                found = true;
                break;
            }
        }
        // No visible match: the position ends up just past the range that was searched.
        if (!found) {
            lo = hi + 1;
        }
    }
    position = lo;
}

// Locks the store, reports progress and chooses between scanning and bisecting. Position stays -1
// only for an empty index; otherwise it is set even on a miss, so callers must read found as well.
// The return value is the last key comparison.
int TdmqIndex::FindKey(const TdmqFieldList* list, const TdmqRecord* key, bool nearest,
                       bool respectVisibility, int& position, bool& found)
{
    position = -1;
    found = false;
    m_table.ReportProgress(0, mtpcSearch);
    SearchScope scope(m_table, mtpcSearch);
    const int n = m_entries.Count();
    if (n == 0) {
        return 0;
    }
    int result = 0;
    // The row order follows serials, not keys, so bisecting by key would go astray there even when
    // it is marked sorted.
    if (!m_sorted || m_rowOrder || n <= kScanLimit) {
        ScanKey(list, key, nearest, respectVisibility, 0, n - 1, position, found, result);
    } else {
        BisectKey(list, key, nearest, respectVisibility, position, found, result);
    }
    return result;
}

int TdmqIndex::BisectRecordSerial(std::uint32_t serial, const TdmqRecord* record) const
{
    int lo = 0;
    int hi = m_entries.Count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TdmqRecord* entry = m_entries[mid];
        if (entry->RecordSerial == serial) {
            // The pointer is checked too: a matching serial on a different record object counts as
            // not found.
            return entry == record ? mid : -1;
        }
        if (entry->RecordSerial < serial) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

// A null record accepts whatever entry has the slot. Otherwise the pointer must match as well,
// which tells a record from another one stored in the same slot.
int TdmqIndex::ScanRecordID(int lo, int hi, std::int32_t storeSlot, const TdmqRecord* record)
{
    for (int i = lo; i <= hi; ++i) {
        if (i % 100 == 0) {
            m_table.ReportProgress(static_cast<int>(static_cast<double>(i - lo) /
                                                    static_cast<double>(hi - lo + 1) * 100),
                                   mtpcSearch);
        }
        const TdmqRecord* entry = m_entries[i];
        if (entry->StoreSlot == storeSlot && (record == nullptr || entry == record)) {
            return i;
        }
    }
    return -1;
}

// Finds one particular record rather than a key. Setting start to n marks a lookup as final, so
// that the scan below is not tried after it. A record that is found but hidden is reported as -1
// when visibility is respected.
void TdmqIndex::FindRecordPosition(const TdmqRecord* record, int& position, bool respectVisibility)
{
    position = -1;
    TdmqCommon::Guard guard(m_table.Store());
    m_table.ReportProgress(0, mtpcSearch);
    const int n = m_entries.Count();
    int start = 0;
    int found = -1;
    if (kOlderGeneration && m_rowOrder) {
        FindRecordIDPosition(record->StoreSlot, found);
        start = n;
    } else if (m_sorted && m_appendOrdered && n > kRecordBisectLimit && m_rowOrder) {
        found = BisectRecordSerial(record->RecordSerial, record);
        start = n;
    } else if (m_sorted && n > kRecordBisectLimit) {
        int at = -1;
        bool equal = false;
        int result = 0;
        BisectKey(nullptr, record, false, false, at, equal, result);
        // Several records can share the key, so the bisect only yields the start of the run and
        // the scan goes on from there to the record itself. If the key is not found, the whole
        // index is scanned.
        start = equal ? at : 0;
    }
    if (found < 0 && start < n) {
        found = ScanRecordID(start, n - 1, record->StoreSlot, record);
    }
    if (found >= 0 && respectVisibility && !Visible(m_entries[found])) {
        found = -1;
    }
    position = found;
}

void TdmqIndex::FindRecordIDPosition(std::int32_t storeSlot, int& position)
{
    TdmqCommon::Guard guard(m_table.Store());
    const TdmqRecord* record = m_table.Store().SlotRecord(storeSlot);
    // An empty slot has no record to look for, so it ends here with -1.
    if (record == nullptr) {
        position = -1;
        return;
    }
#if DMQ_OLDER_GENERATION
    // By slot, ascending, while the row order is sorted; a scan when that misses.
    position = m_sorted && m_rowOrder ? BisectRecordID(storeSlot, record) : -1;
    if (position >= 0) {
        return;
    }
#else
    // Bisecting by serial is valid only while the entries are still in append order; a record
    // inserted in the middle clears m_appendOrdered and sends the lookup to the scan.
    if (m_sorted && m_appendOrdered && m_rowOrder) {
        position = BisectRecordSerial(record->RecordSerial, record);
        return;
    }
#endif
    position =
        m_entries.Count() > 0 ? ScanRecordID(0, m_entries.Count() - 1, storeSlot, record) : -1;
}

#if DMQ_OLDER_GENERATION
// Needs the entries in ascending slot order. It returns -1 when the entry for that slot holds a
// different record, and the caller then falls back to a scan.
int TdmqIndex::BisectRecordID(std::int32_t storeSlot, const TdmqRecord* record) const
{
    int lo = 0;
    int hi = m_entries.Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi + 1) / 2;
        const TdmqRecord* entry = m_entries[mid];
        if (entry->StoreSlot == storeSlot) {
            return entry == record ? mid : -1;
        }
        if (storeSlot < entry->StoreSlot) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}
#endif

// Shifts larger entries right until v fits. It is quick when records are already near their place,
// which is how PartitionSort leaves them.
void TdmqIndex::InsertionPass(TdmqRecord** items, int lo, int hi)
{
    for (int i = lo + 1; i <= hi; ++i) {
        TdmqRecord* v = items[i];
        int j = i;
        while (j > lo && CompareKeys(nullptr, items[j - 1], v, true, false) > 0) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = v;
    }
}

void TdmqIndex::PartitionSort(TdmqRecord** items, int lo, int hi)
{
    // Recurses into the smaller part and loops on the larger: the parts are disjoint, so the
    // order of the work does not change the result, and the stack stays log n deep.
    while (hi - lo > 4) {
        const int mid = (lo + hi) / 2;
        const auto greater = [&](int a, int b) {
            return CompareKeys(nullptr, items[a], items[b], true, false) > 0;
        };
        // Orders the first, middle and last entry so that the middle one can serve as pivot: 7, 3,
        // 5 becomes 3, 7, 5 and then 3, 5, 7, giving pivot 5. This avoids poor splits on input
        // that is already sorted.
        if (greater(lo, mid)) {
            std::swap(items[lo], items[mid]);
        }
        if (greater(lo, hi)) {
            std::swap(items[lo], items[hi]);
        }
        if (greater(mid, hi)) {
            std::swap(items[mid], items[hi]);
        }
        std::swap(items[mid], items[hi - 1]);
        // Kept as a pointer because the swaps below can move the pivot out of its slot.
        TdmqRecord* pivot = items[hi - 1];
        int i = lo;
        int j = hi - 1;
        for (;;) {
            while (i + 1 <= hi && CompareKeys(nullptr, items[i], pivot, true, false) < 0) {
                ++i;
            }
            while (j - 1 >= lo && CompareKeys(nullptr, items[j], pivot, true, false) > 0) {
                --j;
            }
            if (i > j) {
                break;
            }
            std::swap(items[i], items[j]);
            ++i;
            --j;
        }
        std::swap(items[i], items[hi - 1]);
        if (j - lo < hi - (i + 1)) {
            PartitionSort(items, lo, j);
            lo = i + 1;
        } else {
            PartitionSort(items, i + 1, hi);
            hi = j;
        }
    }
}

void TdmqIndex::SortRange(TdmqRecord** items, int lo, int hi)
{
    PartitionSort(items, lo, hi);
    // Partitioning stops at ranges of five entries or fewer, so this pass over the whole range is
    // what settles the final order. Leaving it out would leave short stretches unsorted.
    InsertionPass(items, lo, hi);
    m_sorted = true;
}

// An index without sort keys is ordered by serial, the others by key. The flag spares the row
// order a check when the collecting loop has already seen ascending serials.
void TdmqIndex::SortEntries(bool knownInSerialOrder)
{
    if (!m_sortedKind) {
        // Append order: the serials grow with every append.
        TdmqRecord** items = m_entries.Data();
        const auto bySerial = [](const TdmqRecord* a, const TdmqRecord* b) {
            return a->RecordSerial < b->RecordSerial;
        };
        // Records collected from a store that was only appended to are in order already.
        const bool inOrder =
            knownInSerialOrder || std::is_sorted(items, items + m_entries.Count(), bySerial);
        // The older generation moves nothing in the row order and leaves it unsorted: it keeps
        // the slot order it was collected in, and searches for a slot scan it.
        if (kOlderGeneration) {
            m_appendOrdered = inOrder;
            return;
        }
        if (!inOrder) {
            std::sort(items, items + m_entries.Count(), bySerial);
        }
        m_sorted = true;
        m_appendOrdered = true;
        return;
    }
    m_table.ReportProgress(0, mtpcSort);
    SearchScope scope(m_table, mtpcSort);
    const int n = m_entries.Count();
    TdmqRecord** items = m_entries.Data();
    SortRange(items, 0, n - 1);
    // After sorting, equal keys are neighbours, so comparing each entry with the one before it
    // finds every duplicate. The tie-break is off here; with it on, equal keys could look
    // different. The entries stay in the index when this throws.
    if ((m_options & mtcoUnique) != 0) {
        for (int i = 1; i < n; ++i) {
            if (CompareKeys(nullptr, items[i - 1], items[i], false, false) == 0) {
                throw EMemTableDupKey();
            }
        }
    }
}

bool TdmqIndex::AcceptsRecord(TdmqRecord* record)
{
    if (!m_table.OnFilterIndex) {
        return true;
    }
    // The override makes the table present this record while the handler runs. The previous one is
    // put back on both paths, so calls can be nested. Without an answer from the handler the
    // record is accepted.
    TdmqRecord* previous = m_table.RecordOverride();
    m_table.SetRecordOverride(record);
    bool accept = true;
    try {
        m_table.OnFilterIndex(m_table, *this, accept);
    } catch (...) {
        m_table.SetRecordOverride(previous);
        throw;
    }
    m_table.SetRecordOverride(previous);
    return accept;
}

// Refills the entries from the store in slot order. True means the serials were seen to ascend;
// false means out of order or, on the filtered path, simply not tracked, in which case SortEntries
// checks for itself. Deleted records are taken only with versioning on, the older generation
// aside.
bool TdmqIndex::CollectRecords()
{
    ClearEntries();
    TdmqCommon& store = m_table.Store();
    TdmqCommon::Guard guard(store);
    const int slots = store.SlotCount();
    const bool versioning = store.EnableVersioning();
    // The older generation takes records of every status.
    const auto statusKept = [this, versioning](const TdmqRecord* record) {
        return kOlderGeneration || (HoldsStatus(record->ChangeStatus) &&
                                    (record->ChangeStatus != db::usDeleted || versioning));
    };
    if (!m_table.OnFilterIndex) {
        // Nothing can look at the entries meanwhile: they are written in place.
        TdmqRecord** entries = m_entries.BeginFill(slots);
        int count = 0;
        bool ascending = true;
        std::uint32_t last = 0;
        for (int slot = 0; slot < slots; ++slot) {
            TdmqRecord* record = store.SlotRecord(slot);
            if (record != nullptr && statusKept(record)) {
                ascending = ascending && !(record->RecordSerial < last);
                last = record->RecordSerial;
                entries[count++] = record;
            }
        }
        m_entries.EndFill(count);
        return ascending;
    }
    // The filter handler can run other code between two records, so entries are appended one at a
    // time and the list stays valid throughout.
    m_entries.Reserve(slots);
    for (int slot = 0; slot < slots; ++slot) {
        TdmqRecord* record = store.SlotRecord(slot);
        if (record != nullptr && statusKept(record) && AcceptsRecord(record)) {
            m_entries.Append(record);
        }
    }
    return false;
}

void TdmqIndex::RefreshIndex()
{
    // Entries are rebuilt while the table is open or opening. For a closed table only the flags
    // are reset and the entries are left untouched.
    if (m_table.Active() || m_table.State() == db::dsOpening) {
        const bool ascending = CollectRecords();
        m_stale = false;
        if (m_entries.Count() > 0) {
            SortEntries(ascending);
        } else {
            m_sorted = true;
        }
    } else {
        m_sorted = true;
        m_stale = false;
    }
    // A rebuild can shrink the index the cursor stands in, so the cursor is pulled back to the
    // last entry, or to -1 when none is left.
    if (m_table.CurrentIndex() == this && m_table.CursorPosition() >= m_entries.Count()) {
        m_table.SetCursorPosition(m_entries.Count() - 1);
    }
}

// An empty list is trivially in append order but not marked sorted; a refresh or a sort sets that.
// The stale flag is left as it is.
void TdmqIndex::ClearEntries()
{
    m_entries.Clear();
    m_sorted = false;
    m_appendOrdered = true;
}

// Leaves the old entries in place. The rebuild happens later, when a unique check or a maintained
// change comes across the flag.
void TdmqIndex::MarkStale()
{
    m_sorted = false;
    m_stale = true;
}

TdmqIndexes::TdmqIndexes(TdmqCustomMemTable& table) : m_table(table)
{
    auto rowOrder = std::make_unique<TdmqIndex>("__MT__ROWORDER", table, "", 0, false, true);
    rowOrder->SetRowOrder(true);
    // A plain pointer into the owned list. It stays valid when the list grows, because the list
    // holds pointers and the index objects do not move. RemoveIndex and RemoveAllButRowOrder both
    // spare this index.
    m_rowOrder = rowOrder.get();
    RegisterIndex(std::move(rowOrder));
}

TdmqIndexes::~TdmqIndexes() = default;

void TdmqIndexes::RegisterIndex(std::unique_ptr<TdmqIndex> index)
{
    m_list.push_back(std::move(index));
}

void TdmqIndexes::AddFromIndexDef(const db::TIndexDef& def)
{
    if (def.Name.empty() || def.Fields.empty()) {
        throw EMemTableError(SMissingIndexDefFields);
    }
#if DMQ_OLDER_GENERATION
    // The options apply to every field of the index.
    RegisterIndex(std::make_unique<TdmqIndex>(
        def.Name, m_table, def.Fields, IndexOptionsToCompareOptions(def.Options), true, false));
#else
    RegisterIndex(TdmqIndex::CreateFromIndexDef(def, m_table));
#endif
}

// Hands ownership to the caller. The table's current and default sort pointers are redirected
// first, since the caller may destroy the index. The row order cannot be removed; for it, and for
// an index that is not in the list, the result is null.
std::unique_ptr<TdmqIndex> TdmqIndexes::RemoveIndex(TdmqIndex* index)
{
    if (index == m_rowOrder) {
        return nullptr;
    }
    if (m_table.m_currentIndex == index) {
        m_table.m_currentIndex = m_rowOrder;
    }
    if (m_table.m_defaultSortIndex == index) {
        m_table.m_defaultSortIndex = nullptr;
    }
    const auto it = std::find_if(m_list.begin(), m_list.end(),
                                 [&](const auto& item) { return item.get() == index; });
    if (it == m_list.end()) {
        return nullptr;
    }
    std::unique_ptr<TdmqIndex> removed = std::move(*it);
    m_list.erase(it);
    return removed;
}

void TdmqIndexes::RemoveAllButRowOrder()
{
    for (auto it = m_list.rbegin(); it != m_list.rend(); ++it) {
        (*it)->ClearEntries();
    }
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(),
                                [&](const auto& item) { return item.get() != m_rowOrder; }),
                 m_list.end());
    // The indexes these pointers may have named are destroyed by now, so both are reset, the
    // current one to the index that is left.
    m_table.m_currentIndex = m_rowOrder;
    m_table.m_defaultSortIndex = nullptr;
}

TdmqIndex* TdmqIndexes::IndexByName(std::string_view name) const
{
    // The first match in order of registration wins, and letter case is ignored for A to Z.
    for (const auto& index : m_list) {
        if (sameTextAscii(index->Name(), name)) {
            return index.get();
        }
    }
    return nullptr;
}

TdmqIndex* TdmqIndexes::IndexByFieldNames(std::string_view fieldNames) const
{
    for (const auto& index : m_list) {
        if (sameTextAscii(index->FieldNames(), fieldNames)) {
            return index.get();
        }
    }
    return nullptr;
}

void TdmqIndexes::ClearAllEntries()
{
    for (const auto& index : m_list) {
        index->ClearEntries();
    }
}

void TdmqIndexes::RefreshAll()
{
    // Goes by number because a refresh can call the filter handler, and an index registered
    // meanwhile would invalidate an iterator.
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        m_list[i]->RefreshIndex();
    }
}

// Leaves the entries and the stale flag alone. The next maintained change rebuilds the key-sorted
// indexes instead of inserting into them.
void TdmqIndexes::MarkAllUnsorted()
{
    for (const auto& index : m_list) {
        index->SetSorted(false);
    }
}

#if DMQ_OLDER_GENERATION
int TdmqIndexes::FindByFieldList(const TdmqFieldList& keyList, const TdmqRecord* key, bool nearest,
                                 bool respectVisibility, int& position, bool& found)
{
    position = -1;
    found = false;
    TdmqIndex& current = *m_table.CurrentIndex();
    const TdmqFieldList& fields = current.FieldList();
    // The current index serves the search only if it has the same fields in the same sequence;
    // otherwise its entries are scanned one by one.
    bool sameFields = fields.Count() == keyList.Count();
    for (int i = 0; i < keyList.Count() && sameFields; ++i) {
        sameFields = fields[i].Field == keyList[i].Field;
    }
    if (sameFields) {
        const int result =
            current.FindKey(&keyList, key, nearest, respectVisibility, position, found);
        if (!found) {
            position = -1;
        }
        return result;
    }
    return ScanFromStart(current, keyList, key, nearest, respectVisibility, position, found);
}
#else
// Searches through any sorted index whose fields begin with the key list, then expresses the hit
// as a position in the current index. Without such an index it can add one when autoAdd is set, or
// else scans the current index.
int TdmqIndexes::FindByFieldList(const TdmqFieldList& keyList, const TdmqRecord* key, bool nearest,
                                 bool respectVisibility, bool autoAdd, int& position, bool& found)
{
    position = -1;
    found = false;
    TdmqIndex* current = m_table.CurrentIndex();
    TdmqIndex* chosen = nullptr;
    if (current->Sorted() && current->Count() > kScanLimit) {
        // Goes backwards, so of several suitable indexes the one registered last is taken.
        for (auto it = m_list.rbegin(); it != m_list.rend(); ++it) {
            if ((*it)->Sorted() &&
                TdmqCustomMemTable::FieldListStartsWith((*it)->FieldList(), keyList)) {
                chosen = it->get();
                break;
            }
        }
        if (chosen == nullptr && autoAdd) {
            std::string names;
            for (int i = 0; i < keyList.Count(); ++i) {
                names += (i > 0 ? ";" : "") + keyList[i].Field->FieldName();
            }
            // For key fields A and B the names are "A;B" and the index is called "__MT__AUTO_A;B".
            // The new index is then picked up from the end of the list, which relies on
            // registration appending.
            m_table.AddTableIndex("__MT__AUTO_" + names, names, db::ixCaseInsensitive);
            chosen = m_list.back().get();
        }
    }
    TdmqFieldList list;
    if (chosen != nullptr) {
        // Merged into a copy, so the caller's key list keeps its own options. The index's options
        // are needed because bisecting must compare the same way the entries were sorted, for
        // instance descending.
        keyList.AssignTo(list);
        chosen->FieldList().MergeOptionsInto(list);
        const int result = chosen->FindKey(&list, key, nearest, respectVisibility, position, found);
        found = found && (result == 0 || (nearest && result < 0));
        if (position < 0 || position >= chosen->Count()) {
            found = false;
        }
        if (!found) {
            position = -1;
            return result;
        }
        // The position belongs to the chosen index and means nothing in the current one, so the
        // same record is looked up again there. If it is hidden or not held there, the search
        // counts as a miss.
        if (chosen != current) {
            current->FindRecordPosition(chosen->Entry(position), position, respectVisibility);
            found = position >= 0;
        }
        return result;
    }
    keyList.AssignTo(list);
    current->FieldList().MergeOptionsInto(list);
    return ScanFromStart(*current, list, key, nearest, respectVisibility, position, found);
}
#endif

// Leaves position and found untouched on a miss, so callers set them to -1 and false beforehand.
int TdmqIndexes::ScanFromStart(TdmqIndex& index, const TdmqFieldList& list, const TdmqRecord* key,
                               bool nearest, bool respectVisibility, int& position, bool& found)
{
    int result = 0;
    for (int i = 0; i < index.Count(); ++i) {
        TdmqRecord* entry = index.Entry(i);
        result = index.CompareKeys(&list, key, entry, false, nearest);
        if ((result == 0 && (!respectVisibility || index.Visible(entry))) ||
            (nearest && result < 0)) {
            position = i;
            found = true;
            return result;
        }
    }
    return result;
}

// Run against the new values, with replaced naming the record being edited so that it does not
// clash with itself. A null replaced makes any equal entry a duplicate. Non-maintained indexes are
// skipped, and nothing is checked while indexes are disabled.
void TdmqIndexes::CheckUnique(const TdmqRecord* newValues, const TdmqRecord* replaced)
{
    if (!m_table.EnableIndexes()) {
        return;
    }
    for (const auto& index : m_list) {
        if ((index->Options() & mtcoUnique) == 0 || (index->Options() & mtcoNonMaintained) != 0) {
            continue;
        }
        // Stale entries may lack recent records, and a duplicate among those would go unnoticed.
        if (index->Stale()) {
            index->RefreshIndex();
        }
        // Every equal entry counts, not only the first one the search lands on.
        int position = -1;
        bool found = false;
        // Visibility is ignored, so a record hidden from the user still blocks its key.
        index->FindKey(nullptr, newValues, false, false, position, found);
        if (!found || position < 0) {
            continue;
        }
        // In a sorted index the equal entries follow the first; otherwise they may lie anywhere
        // after it.
        for (int i = position; i < index->Count(); ++i) {
            const TdmqRecord* entry = index->Entry(i);
            if (index->CompareKeys(nullptr, newValues, entry, false, false) != 0) {
                if (index->Sorted()) {
                    break;
                }
                continue;
            }
            // An edit that keeps its key finds itself first and moves on; any further equal entry
            // is a real duplicate.
            if (entry != replaced) {
                throw EMemTableDupKey();
            }
        }
    }
}

// Adds one entry and, for the current index, records the new position for the table and in the
// record. Row order inserts go to the end unless a hint is given; other indexes look up the place
// by key, which puts the record ahead of entries with an equal key.
void TdmqIndexes::ReflectInsert(TdmqIndex& index, bool isCurrent, TdmqRecord* record, int hint)
{
    // The older generation's indexes hold every status and apply the table's OnFilterIndex.
    if (kOlderGeneration ? !index.AcceptsRecord(record) : !index.HoldsStatus(db::usInserted)) {
        return;
    }
    int p = index.Count();
    if (index.IsRowOrder()) {
        if (isCurrent && hint >= 0) {
            // The hint counts one higher than the entry index and is clamped: with 5 entries, hint
            // 3 gives 2, hint 0 gives 0 and hint 9 gives 5. Anything short of the end breaks the
            // ascending serials, so the append-order flag is dropped.
            p = std::min(std::max(hint - 1, 0), index.Count());
            if (p < index.Count()) {
                index.m_appendOrdered = false;
            }
        }
    } else if (index.Count() > 0) {
        int position = -1;
        bool found = false;
        index.FindKey(nullptr, record, true, false, position, found);
        if (position >= 0 && position <= index.Count()) {
            p = position;
        }
    }
    index.InsertEntry(p, record);
    journal(m_table, index, record, -1, p);
    if (isCurrent) {
        m_table.m_repositionTarget = p;
        record->IndexPosition = p;
    }
}

void TdmqIndexes::ReflectEdit(TdmqIndex& index, bool isCurrent, TdmqRecord* storeRecord,
                              TdmqRecord* newValues, int hint)
{
    // The row order does not depend on field values, so an edit cannot move a record in it.
    if (index.IsRowOrder()) {
        return;
    }
    const bool keepsModified = index.HoldsStatus(db::usModified);
    // An unchanged key keeps its place, which saves a delete and an insert.
    if (keepsModified && index.CompareKeys(nullptr, storeRecord, newValues, false, false) == 0) {
        if (isCurrent) {
            m_table.m_repositionTarget = newValues->IndexPosition;
        }
        return;
    }
    int old = -1;
    // Here the hint is the entry index itself, unlike on insert. It is trusted only if the record
    // is really there; otherwise the record is searched by its old key, which storeRecord still
    // holds.
    if (isCurrent && hint >= 0 && hint < index.Count() && index.Entry(hint) == storeRecord) {
        old = hint;
    } else {
        index.FindRecordPosition(storeRecord, old, false);
    }
    if (old >= 0) {
        index.DeleteEntry(old);
        journal(m_table, index, storeRecord, old, -1);
    }
    // The old entry is already gone, so an index that does not take modified records simply loses
    // this one.
    if (!keepsModified || (kOlderGeneration && !index.AcceptsRecord(newValues))) {
        return;
    }
    int position = -1;
    bool found = false;
    // Searched after the removal, so the position counts without the old entry: changing 10 to 25
    // in 10, 20, 30 leaves 20, 30 and gives position 1. The search uses the new values, but the
    // pointer inserted is the store's record.
    index.FindKey(nullptr, newValues, true, false, position, found);
    if (position < 0 || position > index.Count()) {
        position = index.Count();
    }
    index.InsertEntry(position, storeRecord);
    journal(m_table, index, storeRecord, -1, position);
    if (isCurrent) {
        m_table.m_repositionTarget = position;
        storeRecord->IndexPosition = position;
    }
}

void TdmqIndexes::ReflectDelete(TdmqIndex& index, bool isCurrent, TdmqRecord* storeRecord)
{
    // With versioning a deleted record stays in the store, so an index that holds deleted records
    // keeps its entry.
    if (!kOlderGeneration && m_table.EnableVersioning() && index.HoldsStatus(db::usDeleted)) {
        if (!index.HoldsStatus(storeRecord->ChangeStatus)) {
            ReflectInsert(index, isCurrent, storeRecord, -1);
        }
        return;
    }
    if (index.Count() == 0) {
        return;
    }
    int position = -1;
    // The row order has no key to search by, so the record is looked up through its slot.
    if (index.IsRowOrder()) {
        index.FindRecordIDPosition(storeRecord->StoreSlot, position);
    } else {
        index.FindRecordPosition(storeRecord, position, false);
    }
    if (position >= 0) {
        index.DeleteEntry(position);
        journal(m_table, index, storeRecord, position, -1);
    }
    if (isCurrent) {
        m_table.m_repositionTarget = position;
    }
}

// Passes one insert, edit or delete to all the indexes in turn. Each one is maintained in place,
// rebuilt first, or marked stale for later. An insert passes its record as newValues; an edit
// passes the stored record with its old values as well.
void TdmqIndexes::ReflectChange(int kind, TdmqRecord* storeRecord, TdmqRecord* newValues, int hint)
{
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        TdmqIndex& index = *m_list[i];
        const bool isCurrent = &index == m_table.CurrentIndex();
        // In the older generation a delete reaches every maintained index.
        const bool takesPart =
            (index.Options() & mtcoNonMaintained) == 0 &&
            (m_table.EnableIndexes() || (kind == kChangeDelete && (isCurrent || kOlderGeneration)));
        if (!takesPart) {
            // An edit leaves the row order correct, so marking it stale would force a needless
            // rebuild.
            if (!kOlderGeneration && kind == kChangeEdit && index.IsRowOrder()) {
                continue;
            }
            if (kind == kChangeDelete) {
                // Emptied rather than left holding a record that is about to be freed.
                index.ClearEntries();
            }
            index.MarkStale();
            continue;
        }
        if (index.Stale() || (index.SortedKind() && !index.Sorted())) {
            // Missed earlier changes, or out of order: rebuilt from the store, which already
            // holds an inserted record and still holds an edited or deleted one. Never
            // maintained in place, which would mark an incomplete index sorted.
            if (kind == kChangeInsert) {
                // Noted before the refresh, which can throw on a duplicate key or from the filter
                // handler; the journal then already has the step.
                journal(m_table, index, newValues, -1, kIndexRebuilt);
            }
            index.RefreshIndex();
            if (kind == kChangeInsert) {
                if (isCurrent) {
                    index.FindRecordPosition(newValues, m_table.m_repositionTarget, false);
                }
                // The rebuild has collected the new record, and going on would enter it a second
                // time. An edit or delete does go on, because the rebuilt index still reflects the
                // state before it.
                continue;
            }
        }
        switch (kind) {
        case kChangeInsert:
            ReflectInsert(index, isCurrent, newValues, hint);
            break;
        case kChangeEdit:
            ReflectEdit(index, isCurrent, storeRecord, newValues, hint);
            break;
        default:
            ReflectDelete(index, isCurrent, storeRecord);
            break;
        }
        // The entry was placed or removed by key, so the order still holds and later searches may
        // bisect.
        if (index.SortedKind()) {
            index.SetSorted(true);
        }
    }
}

} // namespace DMQ_NAMESPACE
