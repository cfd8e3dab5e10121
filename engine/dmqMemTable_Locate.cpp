#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/dmqMemTable.h"
#include "platform/Collation.h"

namespace dmq {

namespace {

constexpr int kScanLimit = 20;
// Below this many row-order entries the scan is as quick as the accelerator.
constexpr int kCacheMinEntries = 64;
// Key layouts kept at once; the least recently used one goes first.
constexpr std::size_t kMaxKeyHashes = 4;
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kAbsent = -2;

bool isNarrowText(db::TFieldType type)
{
    return type == db::ftString || type == db::ftFixedChar || type == db::ftGuid;
}

// Types whose CompareFieldValues equality is equality of a normalised 64-bit value.
bool isHashable(db::TFieldType type)
{
    switch (type) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftBoolean:
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
    case db::ftAutoInc:
    case db::ftLargeint:
    case db::ftTimeStamp:
        return true;
    default:
        return false;
    }
}

template <class T>
T load(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t mix(std::uint64_t value)
{
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::uint64_t doubleCode(double value)
{
    if (std::isnan(value)) {
        return 0x7ff8000000000000ULL;
    }
    if (value == 0.0) {
        return 0;
    }
    return load<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(&value));
}

// Equal values under CompareFieldValues give equal codes.
std::uint64_t valueCode(db::TFieldType type, const std::uint8_t* value)
{
    switch (type) {
    case db::ftSmallint:
        return static_cast<std::uint64_t>(load<std::int16_t>(value));
    case db::ftWord:
        return load<std::uint16_t>(value);
    case db::ftBoolean:
        return load<std::uint16_t>(value) != 0 ? 1 : 0;
    case db::ftInteger:
    case db::ftAutoInc:
    case db::ftDate:
    case db::ftTime:
        return static_cast<std::uint64_t>(load<std::int32_t>(value));
    case db::ftLargeint:
        return load<std::uint64_t>(value);
    case db::ftTimeStamp: {
        const auto stamp = load<db::TSQLTimeStamp>(value);
        std::uint64_t code = static_cast<std::uint16_t>(stamp.Year);
        for (std::uint64_t part : {std::uint64_t{stamp.Month}, std::uint64_t{stamp.Day},
                                   std::uint64_t{stamp.Hour}, std::uint64_t{stamp.Minute},
                                   std::uint64_t{stamp.Second}, std::uint64_t{stamp.Fractions}}) {
            code = mix(code) ^ part;
        }
        return code;
    }
    default:
        return doubleCode(load<double>(value));
    }
}

struct HashField
{
    int Offset;
    int FieldNo;
    db::TFieldType Type;
    bool operator==(const HashField&) const = default;
};

std::uint64_t recordCode(const std::vector<HashField>& fields, const TdmqRecord& record)
{
    std::uint64_t code = 0x9e3779b97f4a7c15ULL;
    for (const HashField& field : fields) {
        const std::uint8_t* flag = record.DataArea() + field.Offset;
        const std::uint64_t value = *flag == 0 ? 0x6e756c6cULL : valueCode(field.Type, flag + 1);
        code = mix(code ^ value) + static_cast<std::uint64_t>(*flag != 0);
    }
    return code;
}

// The position of record in a row order that holds its records in RecordSerial order, or -1.
int rowPositionOf(const TdmqIndex& rowOrder, const TdmqRecord& record)
{
    int lo = 0;
    int hi = rowOrder.Count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TdmqRecord* entry = rowOrder.Entry(mid);
        if (entry->RecordSerial == record.RecordSerial) {
            return entry == &record ? mid : -1;
        }
        if (entry->RecordSerial < record.RecordSerial) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

// Records per thread below which building sort keys or sorting a part gains nothing from
// another thread.
constexpr std::size_t kMinKeyRun = 4096;
constexpr int kMinSortRun = 8192;
constexpr unsigned kMaxWorkers = 8;

std::size_t workerCount(std::size_t items, std::size_t minRun)
{
    const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    return std::clamp<std::size_t>(items / minRun, 1, cores);
}

// Runs task(0) to task(count - 1), all but the first on threads of their own (or here, when
// no thread can be started), and rethrows the first exception a task threw.
template <class Task>
void runParallel(std::size_t count, const Task& task)
{
    std::vector<std::exception_ptr> errors(count);
    const auto guarded = [&](std::size_t i) {
        try {
            task(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 1; i < count; ++i) {
        try {
            threads.emplace_back(guarded, i);
        } catch (const std::system_error&) {
            guarded(i);
        }
    }
    guarded(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

// Reports a sort's progress at its start and, on every path, at its end, under the store lock.
class SortScope
{
public:
    explicit SortScope(TdmqCustomMemTable& table) : m_table(table), m_guard(table.Store())
    {
        m_table.ReportProgress(0, mtpcSort);
    }
    ~SortScope()
    {
        try {
            m_table.ReportProgress(100, mtpcSort);
        } catch (...) {
            db::ApplicationHandleException(std::current_exception());
        }
    }

private:
    TdmqCustomMemTable& m_table;
    TdmqCommon::Guard m_guard;
};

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

// An index's sort over values read once per record into compact arrays: collation sort keys
// for texts compared under the locale, the texts themselves for texts compared by codes, the
// stored bytes for everything else. Every comparison gives the sign that the index's
// CompareKeys gives, and the steps are those of the index's own sort, so the order is the same.
// Runs of records are read and keyed on threads of their own, and the two parts of a large
// partition are sorted at once: the parts are disjoint, so neither changes a step.
class KeyedSort
{
public:
    KeyedSort(TdmqCustomMemTable& table, TdmqIndex& index)
        : m_table(table), m_store(table.Store()), m_index(index), m_list(index.FieldList())
    {}

    // False when a field cannot be compared through values read beforehand.
    bool Prepare()
    {
        if (m_store.OwnerTable()->OnCompareFields) {
            return false;
        }
        for (int i = 0; i < m_list.Count(); ++i) {
            const TdmqFieldList::Entry& entry = m_list[i];
            const db::TFieldType type = entry.Field->DataType();
            Kind kind = Kind::Stored;
            if (isNarrowText(type)) {
                if ((entry.FieldOptions & mtifoPartial) != 0 || entry.FieldNo < 1) {
                    return false;
                }
                kind = (entry.FieldOptions & mtifoIgnoreLocale) != 0 ? Kind::Text : Kind::Collated;
            } else if (type == db::ftWideString ||
                       (entry.FieldNo >= 1 && m_store.FieldStorageFlags(entry.FieldNo - 1) != 0)) {
                return false;
            }
            m_kinds.push_back(kind);
        }
        m_locale = m_store.LocaleID();
        m_plainReads = true;
        for (int i = 0; i < m_list.Count(); ++i) {
            const int fieldNo = m_list[i].FieldNo;
            m_plainReads =
                m_plainReads &&
                (fieldNo < 1 || (m_store.FieldStorageFlags(fieldNo - 1) & sfCompressed) == 0);
        }
        m_firstCollated = !m_kinds.empty() && m_kinds[0] == Kind::Collated;
        m_firstDescending = m_list.Count() > 0 && (m_list[0].FieldOptions & mtifoDescending) != 0;
        return ReadValues();
    }

    // Requires: Prepare succeeded.
    void Sort()
    {
        const int n = static_cast<int>(m_order.size());
        int depth = 0;
        while ((std::size_t{2} << depth) <= workerCount(m_order.size(), kMinSortRun)) {
            ++depth;
        }
        PartitionSort(0, n - 1, depth);
        InsertionPass(0, n - 1);
        std::vector<TdmqRecord*> records;
        records.reserve(m_order.size());
        for (const Item& item : m_order) {
            records.push_back(m_index.Entry(item.Record));
        }
        m_index.ClearEntries();
        for (TdmqRecord* record : records) {
            m_index.InsertEntry(m_index.Count(), record);
        }
        m_index.SetSorted(true);
    }

private:
    enum class Kind
    {
        Stored,
        Text,
        Collated,
    };
    struct Value
    {
        std::uint32_t Arena;
        std::uint32_t Offset;
        std::uint32_t Length;
        bool Set;
    };
    // An entry of the sort: its first key's leading bytes (big-endian, zero-padded) and the
    // key itself when that key is a collation key, its position in the collected entries and
    // its tie-break, so that most comparisons read nothing else.
    struct Item
    {
        std::uint64_t Prefix[2];
        const char* First;
        std::uint32_t FirstLength;
        std::int32_t Record;
        std::int32_t Tie;
        bool FirstSet;
    };

    bool ReadValues()
    {
        const auto n = static_cast<std::size_t>(m_index.Count());
        const auto fields = static_cast<std::size_t>(m_list.Count());
        m_values.resize(n * fields);
        m_order.resize(n);
        // Reading a compressed value calls the decompression handler: such values are read on
        // this thread alone.
        const std::size_t runs = m_plainReads ? workerCount(n, kMinKeyRun) : 1;
        const auto runBegin = [&](std::size_t run) { return n * run / runs; };
        m_arenas.resize(runs);
        std::vector<char> read(runs, 0);
        runParallel(runs, [&](std::size_t run) {
            read[run] = ReadRun(runBegin(run), runBegin(run + 1), run);
        });
        return std::find(read.begin(), read.end(), 0) == read.end();
    }

    // Reads the values of the entries begin to end into an arena of their own.
    bool ReadRun(std::size_t begin, std::size_t end, std::size_t run)
    {
        std::string& arena = m_arenas[run];
        const auto fields = static_cast<std::size_t>(m_list.Count());
        std::vector<char> buffer;
        std::optional<platform::CollationKeyBuilder> builders[2];
        arena.reserve((end - begin) * fields * 48);
        for (std::size_t r = begin; r < end; ++r) {
            const TdmqRecord* record = m_index.Entry(static_cast<int>(r));
            for (std::size_t i = 0; i < fields; ++i) {
                const TdmqFieldList::Entry& entry = m_list[static_cast<int>(i)];
                const std::uint8_t* flag = record->DataArea() + entry.FieldDataOffset;
                Value& value = m_values[r * fields + i];
                value = {static_cast<std::uint32_t>(run), static_cast<std::uint32_t>(arena.size()),
                         0, *flag != 0};
                if (!value.Set) {
                    continue;
                }
                const Kind kind = m_kinds[i];
                if (kind == Kind::Stored) {
                    arena.append(reinterpret_cast<const char*>(flag + 1),
                                 static_cast<std::size_t>(
                                     FieldDataSize(entry.Field->DataType(), entry.Field->Size())));
                } else {
                    // The value is copied with its terminator; the byte past it stays zero.
                    const auto size = static_cast<std::size_t>(entry.Field->DataSize());
                    if (buffer.size() < size + 1) {
                        buffer.assign(size + 1, 0);
                    }
                    m_store.GetRecordFieldData(*record, *entry.Field, buffer.data(), m_table);
                    const std::string_view text(buffer.data(), ::strnlen(buffer.data(), size));
                    if (kind == Kind::Text) {
                        arena.append(text);
                    } else {
                        const bool ignoreCase = (entry.FieldOptions & mtifoCaseInsensitive) != 0;
                        std::optional<platform::CollationKeyBuilder>& builder =
                            builders[ignoreCase];
                        if (!builder) {
                            builder.emplace(m_locale, ignoreCase ? platform::kNormIgnoreCase : 0);
                        }
                        if (!builder->append(text, arena)) {
                            return false;
                        }
                    }
                }
                if (arena.size() + 1 > UINT32_MAX) {
                    return false;
                }
                value.Length = static_cast<std::uint32_t>(arena.size() - value.Offset);
                // Texts compared by codes need their terminator.
                arena.push_back('\0');
            }
            const Value* first = fields > 0 ? &m_values[r * fields] : nullptr;
            m_order[r] = {{0, 0},
                          nullptr,
                          0,
                          static_cast<std::int32_t>(r),
                          // The tie-break's order: records without an index position by slot,
                          // before the rest.
                          record->IndexPosition < 0 ? record->StoreSlot : INT32_MAX,
                          first != nullptr && first->Set};
        }
        if (!m_firstCollated) {
            return true;
        }
        // The arena has its final place now.
        for (std::size_t r = begin; r < end; ++r) {
            Item& item = m_order[r];
            const Value& first = m_values[r * fields];
            if (!item.FirstSet) {
                continue;
            }
            item.First = arena.data() + first.Offset;
            item.FirstLength = first.Length;
            for (std::uint32_t b = 0; b < 16; ++b) {
                const std::uint8_t byte =
                    b < first.Length ? static_cast<std::uint8_t>(item.First[b]) : 0;
                item.Prefix[b / 8] = (item.Prefix[b / 8] << 8) | byte;
            }
        }
        return true;
    }

    // As CompareKeys with tie-break and without partial keys.
    int Compare(const Item& a, const Item& b) const
    {
        std::size_t start = 0;
        if (m_firstCollated && a.FirstSet && b.FirstSet) {
            int result = 0;
            // Sort keys hold no zero byte, so padded leading bytes that differ decide alone.
            if (a.Prefix[0] != b.Prefix[0]) {
                result = a.Prefix[0] < b.Prefix[0] ? -1 : 1;
            } else if (a.Prefix[1] != b.Prefix[1]) {
                result = a.Prefix[1] < b.Prefix[1] ? -1 : 1;
            } else {
                const int c = std::string_view(a.First, a.FirstLength)
                                  .compare(std::string_view(b.First, b.FirstLength));
                result = c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
            if (result != 0) {
                return m_firstDescending ? -result : result;
            }
            start = 1;
        }
        const auto fields = static_cast<std::size_t>(m_list.Count());
        const Value* va = &m_values[static_cast<std::size_t>(a.Record) * fields];
        const Value* vb = &m_values[static_cast<std::size_t>(b.Record) * fields];
        for (std::size_t i = start; i < fields; ++i) {
            const TdmqFieldList::Entry& entry = m_list[static_cast<int>(i)];
            const TdmqifoOptions options = entry.FieldOptions;
            if (!va[i].Set && (options & mtifoIgnoreNull) != 0) {
                continue;
            }
            int result = 0;
            if (va[i].Set && vb[i].Set) {
                const char* ka = m_arenas[va[i].Arena].data() + va[i].Offset;
                const char* kb = m_arenas[vb[i].Arena].data() + vb[i].Offset;
                if (m_kinds[i] == Kind::Collated) {
                    const int c = std::string_view(ka, va[i].Length)
                                      .compare(std::string_view(kb, vb[i].Length));
                    result = c < 0 ? -1 : (c > 0 ? 1 : 0);
                    if ((options & mtifoDescending) != 0) {
                        result = -result;
                    }
                } else {
                    bool fullCompare = true;
                    result = CompareFieldValues(ka, kb, entry.Field->DataType(), m_locale, options,
                                                fullCompare);
                }
            } else {
                result = va[i].Set == vb[i].Set ? 0 : (vb[i].Set ? -1 : 1);
                if ((options & mtifoDescending) != 0) {
                    result = -result;
                }
            }
            if (result != 0) {
                return result;
            }
        }
        const int result = a.Tie < b.Tie ? -1 : (a.Tie > b.Tie ? 1 : 0);
        return m_firstDescending ? -result : result;
    }

    void InsertionPass(int lo, int hi)
    {
        for (int i = lo + 1; i <= hi; ++i) {
            const Item v = m_order[static_cast<std::size_t>(i)];
            int j = i;
            while (j > lo && Compare(m_order[static_cast<std::size_t>(j - 1)], v) > 0) {
                m_order[static_cast<std::size_t>(j)] = m_order[static_cast<std::size_t>(j - 1)];
                --j;
            }
            m_order[static_cast<std::size_t>(j)] = v;
        }
    }

    // depth: how many more times the two parts of a partition may be sorted at once.
    void PartitionSort(int lo, int hi, int depth)
    {
        const auto at = [this](int i) -> Item& { return m_order[static_cast<std::size_t>(i)]; };
        while (hi - lo > 4) {
            const int mid = (lo + hi) / 2;
            if (Compare(at(lo), at(mid)) > 0) {
                std::swap(at(lo), at(mid));
            }
            if (Compare(at(lo), at(hi)) > 0) {
                std::swap(at(lo), at(hi));
            }
            if (Compare(at(mid), at(hi)) > 0) {
                std::swap(at(mid), at(hi));
            }
            std::swap(at(mid), at(hi - 1));
            const Item pivot = at(hi - 1);
            int i = lo;
            int j = hi - 1;
            for (;;) {
                while (i + 1 <= hi && Compare(at(i), pivot) < 0) {
                    ++i;
                }
                while (j - 1 >= lo && Compare(at(j), pivot) > 0) {
                    --j;
                }
                if (i > j) {
                    break;
                }
                std::swap(at(i), at(j));
                ++i;
                --j;
            }
            std::swap(at(i), at(hi - 1));
            // The parts are disjoint and each is sorted by the same steps on any thread.
            if (depth > 0 && std::min(j - lo, hi - (i + 1)) >= kMinSortRun) {
                const int left = j;
                const int right = i + 1;
                runParallel(2, [&](std::size_t part) {
                    if (part == 0) {
                        PartitionSort(lo, left, depth - 1);
                    } else {
                        PartitionSort(right, hi, depth - 1);
                    }
                });
                return;
            }
            if (j - lo < hi - (i + 1)) {
                PartitionSort(lo, j, 0);
                lo = i + 1;
            } else {
                PartitionSort(i + 1, hi, 0);
                hi = j;
            }
        }
    }

    TdmqCustomMemTable& m_table;
    TdmqCommon& m_store;
    TdmqIndex& m_index;
    const TdmqFieldList& m_list;
    std::uint32_t m_locale = 0;
    bool m_plainReads = false;
    bool m_firstCollated = false;
    bool m_firstDescending = false;
    std::vector<Kind> m_kinds;
    std::vector<Value> m_values;
    std::vector<Item> m_order;
    std::vector<std::string> m_arenas;
};

} // namespace

// Maps the key values of the row order's records to the records, per layout of leading key
// fields: a chain per bucket, circular and doubly linked over store slots, in RecordSerial
// order, which is row order. It mirrors the row order's entries: every insert and delete it is
// told of must be the only change of the entries since the last one, else it forgets
// everything and is rebuilt from the entries at its next use.
class TdmqLocateCache
{
public:
    struct KeyHash
    {
        std::vector<HashField> Fields;
        std::vector<std::int32_t> Heads;
        std::vector<std::int32_t> Next;
        std::vector<std::int32_t> Prior;
        std::vector<std::uint64_t> Codes;
        std::uint64_t LastUse = 0;
    };

    bool Valid() const { return m_valid; }
    void Invalidate()
    {
        m_valid = false;
        m_hashes.clear();
        m_serials = {};
        m_members = {};
        m_pending = {};
    }

    // Whether the entries changed since the cache last followed them.
    bool InStep(const TdmqIndex& rowOrder) const
    {
        return m_valid && rowOrder.Entries().SingleChanges() == m_singleChanges &&
               rowOrder.Entries().Rebuilds() == m_rebuilds;
    }

    // A change the row order has just taken in: nothing, or exactly one insert or delete of
    // record; anything else makes the cache forget.
    void Follow(int kind, const TdmqRecord& record, const TdmqIndex& rowOrder)
    {
        const TdmqIndexEntries& entries = rowOrder.Entries();
        const std::uint64_t changes = entries.SingleChanges() - m_singleChanges;
        if (entries.Rebuilds() != m_rebuilds || changes > 1) {
            Invalidate();
            return;
        }
        switch (kind) {
        case kChangeEdit:
            if (changes == 0) {
                Edited(record);
            } else {
                Invalidate();
            }
            break;
        case kChangeInsert:
            if (changes == 0) {
                break;
            }
            if (rowOrder.Count() > 0 && rowOrder.Entry(rowOrder.Count() - 1) == &record) {
                Inserted(record, rowOrder);
            } else {
                Invalidate();
            }
            break;
        default:
            if (changes == 1) {
                Deleted(record);
            }
            break;
        }
    }

    void Rebuild(TdmqCommon& store, const TdmqIndex& rowOrder)
    {
        std::vector<std::vector<HashField>> layouts;
        for (const auto& hash : m_hashes) {
            layouts.push_back(hash->Fields);
        }
        Invalidate();
        if (!rowOrder.AppendOrdered()) {
            return;
        }
        const auto slots = static_cast<std::size_t>(store.SlotCount());
        m_serials.assign(slots, 0);
        m_members.assign(slots, 0);
        for (int i = 0; i < rowOrder.Count(); ++i) {
            const TdmqRecord* record = rowOrder.Entry(i);
            const auto slot = static_cast<std::size_t>(record->StoreSlot);
            m_serials[slot] = record->RecordSerial;
            m_members[slot] = 1;
        }
        m_count = static_cast<std::size_t>(rowOrder.Count());
        m_singleChanges = rowOrder.Entries().SingleChanges();
        m_rebuilds = rowOrder.Entries().Rebuilds();
        m_valid = true;
        for (auto& fields : layouts) {
            AddHash(std::move(fields), rowOrder);
        }
    }

    KeyHash& HashFor(const std::vector<HashField>& fields, const TdmqIndex& rowOrder)
    {
        ++m_uses;
        for (const auto& hash : m_hashes) {
            if (hash->Fields == fields) {
                hash->LastUse = m_uses;
                return *hash;
            }
        }
        if (m_hashes.size() >= kMaxKeyHashes) {
            m_hashes.erase(std::min_element(
                m_hashes.begin(), m_hashes.end(),
                [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; }));
        }
        return AddHash(fields, rowOrder);
    }

    void Inserted(const TdmqRecord& record, const TdmqIndex& rowOrder)
    {
        const auto slot = static_cast<std::size_t>(record.StoreSlot);
        if (!rowOrder.AppendOrdered() || m_count + 1 > BucketCount() ||
            (slot < m_members.size() && m_members[slot] != 0)) {
            Invalidate();
            return;
        }
        if (slot >= m_members.size()) {
            const std::size_t size = std::max(slot + 1, m_members.size() * 2);
            m_serials.resize(size, 0);
            m_members.resize(size, 0);
            for (const auto& hash : m_hashes) {
                hash->Next.resize(size, kAbsent);
                hash->Prior.resize(size, kAbsent);
                hash->Codes.resize(size, 0);
            }
        }
        m_serials[slot] = record.RecordSerial;
        m_members[slot] = 1;
        ++m_count;
        for (const auto& hash : m_hashes) {
            Append(*hash, static_cast<std::int32_t>(slot), recordCode(hash->Fields, record));
        }
        ++m_singleChanges;
    }

    void Deleted(const TdmqRecord& record)
    {
        const auto slot = static_cast<std::size_t>(record.StoreSlot);
        if (slot >= m_members.size() || m_members[slot] == 0 ||
            m_serials[slot] != record.RecordSerial) {
            Invalidate();
            return;
        }
        for (const auto& hash : m_hashes) {
            Unlink(*hash, static_cast<std::int32_t>(slot));
        }
        m_members[slot] = 0;
        --m_count;
        ++m_singleChanges;
    }

    // The new values reach the store record after the broadcast, or not at all when the post
    // fails: the record is rehashed from the store at the next use.
    void Edited(const TdmqRecord& record)
    {
        const auto slot = static_cast<std::size_t>(record.StoreSlot);
        if (slot >= m_members.size() || m_members[slot] == 0) {
            return;
        }
        m_pending.push_back(static_cast<std::int32_t>(slot));
        if (m_pending.size() > std::max<std::size_t>(1024, m_count / 8)) {
            Invalidate();
        }
    }

    // Rehashes the records edited since the last use; false when one is no longer there.
    bool SettlePending(const TdmqCommon& store)
    {
        for (const std::int32_t slot : m_pending) {
            if (m_members[static_cast<std::size_t>(slot)] == 0) {
                continue;
            }
            const TdmqRecord* record = Member(store, slot);
            if (record == nullptr) {
                return false;
            }
            for (const auto& hash : m_hashes) {
                const std::uint64_t code = recordCode(hash->Fields, *record);
                if (code != hash->Codes[static_cast<std::size_t>(slot)]) {
                    Unlink(*hash, slot);
                    InsertInOrder(*hash, slot, code);
                }
            }
        }
        m_pending.clear();
        return true;
    }

    // The store record of a member slot, or none when the slot no longer holds it.
    const TdmqRecord* Member(const TdmqCommon& store, std::int32_t slot) const
    {
        const TdmqRecord* record = store.SlotRecord(slot);
        if (record == nullptr ||
            record->RecordSerial != m_serials[static_cast<std::size_t>(slot)]) {
            return nullptr;
        }
        return record;
    }

    static std::int32_t Head(const KeyHash& hash, std::uint64_t code)
    {
        return hash.Heads[static_cast<std::size_t>(code & (hash.Heads.size() - 1))];
    }

private:
    std::size_t BucketCount() const
    {
        return m_hashes.empty() ? SIZE_MAX : m_hashes.front()->Heads.size();
    }

    KeyHash& AddHash(std::vector<HashField> fields, const TdmqIndex& rowOrder)
    {
        auto hash = std::make_unique<KeyHash>();
        hash->Fields = std::move(fields);
        hash->LastUse = m_uses;
        std::size_t buckets = 64;
        while (buckets < 2 * m_count) {
            buckets *= 2;
        }
        hash->Heads.assign(buckets, kNone);
        hash->Next.assign(m_members.size(), kAbsent);
        hash->Prior.assign(m_members.size(), kAbsent);
        hash->Codes.assign(m_members.size(), 0);
        for (int i = 0; i < rowOrder.Count(); ++i) {
            const TdmqRecord* record = rowOrder.Entry(i);
            Append(*hash, record->StoreSlot, recordCode(hash->Fields, *record));
        }
        m_hashes.push_back(std::move(hash));
        return *m_hashes.back();
    }

    static void LinkAfter(KeyHash& hash, std::int32_t node, std::int32_t slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        const std::int32_t after = hash.Next[static_cast<std::size_t>(node)];
        hash.Prior[s] = node;
        hash.Next[s] = after;
        hash.Next[static_cast<std::size_t>(node)] = slot;
        hash.Prior[static_cast<std::size_t>(after)] = slot;
    }

    static void Append(KeyHash& hash, std::int32_t slot, std::uint64_t code)
    {
        const auto s = static_cast<std::size_t>(slot);
        hash.Codes[s] = code;
        std::int32_t& head = hash.Heads[static_cast<std::size_t>(code & (hash.Heads.size() - 1))];
        if (head == kNone) {
            head = slot;
            hash.Next[s] = slot;
            hash.Prior[s] = slot;
            return;
        }
        LinkAfter(hash, hash.Prior[static_cast<std::size_t>(head)], slot);
    }

    void InsertInOrder(KeyHash& hash, std::int32_t slot, std::uint64_t code)
    {
        const auto s = static_cast<std::size_t>(slot);
        hash.Codes[s] = code;
        std::int32_t& head = hash.Heads[static_cast<std::size_t>(code & (hash.Heads.size() - 1))];
        if (head == kNone) {
            head = slot;
            hash.Next[s] = slot;
            hash.Prior[s] = slot;
            return;
        }
        const std::uint32_t serial = m_serials[s];
        std::int32_t node = hash.Prior[static_cast<std::size_t>(head)];
        while (m_serials[static_cast<std::size_t>(node)] > serial) {
            if (node == head) {
                LinkAfter(hash, hash.Prior[static_cast<std::size_t>(head)], slot);
                head = slot;
                return;
            }
            node = hash.Prior[static_cast<std::size_t>(node)];
        }
        LinkAfter(hash, node, slot);
    }

    static void Unlink(KeyHash& hash, std::int32_t slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        std::int32_t& head =
            hash.Heads[static_cast<std::size_t>(hash.Codes[s] & (hash.Heads.size() - 1))];
        const std::int32_t next = hash.Next[s];
        const std::int32_t prior = hash.Prior[s];
        if (next == slot) {
            head = kNone;
        } else {
            hash.Next[static_cast<std::size_t>(prior)] = next;
            hash.Prior[static_cast<std::size_t>(next)] = prior;
            if (head == slot) {
                head = next;
            }
        }
        hash.Next[s] = kAbsent;
        hash.Prior[s] = kAbsent;
    }

    bool m_valid = false;
    std::uint64_t m_singleChanges = 0;
    std::uint64_t m_rebuilds = 0;
    std::size_t m_count = 0;
    std::uint64_t m_uses = 0;
    std::vector<std::uint32_t> m_serials;
    std::vector<std::uint8_t> m_members;
    std::vector<std::int32_t> m_pending;
    std::vector<std::unique_ptr<KeyHash>> m_hashes;
};

void TdmqCustomMemTable::LocateCacheDeleter::operator()(TdmqLocateCache* cache) const
{
    delete cache;
}

void TdmqCustomMemTable::InvalidateLocateCache()
{
    if (m_locateCache) {
        m_locateCache->Invalidate();
    }
}

bool TdmqCustomMemTable::LocateCacheActive() const
{
    return m_locateCache && m_locateCache->InStep(m_indexes->RowOrder());
}

void TdmqCustomMemTable::ReflectLocateCache(int kind, TdmqRecord* record)
{
    if (m_locateCache && m_locateCache->Valid() && record != nullptr) {
        m_locateCache->Follow(kind, *record, m_indexes->RowOrder());
    }
}

bool TdmqCustomMemTable::LocateByCache(const TdmqFieldList& keyList, const TdmqRecord* key,
                                       int& position)
{
    TdmqIndex& rowOrder = m_indexes->RowOrder();
    if (m_currentIndex != &rowOrder || rowOrder.Count() <= kCacheMinEntries || m_recalcOnIndex ||
        m_store->OwnerTable()->OnCompareFields || !rowOrder.AppendOrdered()) {
        return false;
    }
    // The leading fields that compare as plain values; the scan compares them first, so a
    // record that differs in one of them is never compared further by the scan either.
    std::vector<HashField> fields;
    for (int i = 0; i < keyList.Count(); ++i) {
        const TdmqFieldList::Entry& entry = keyList[i];
        const db::TFieldType type = entry.Field->DataType();
        if (!isHashable(type) || entry.FieldNo < 1 ||
            m_store->FieldStorageFlags(entry.FieldNo - 1) != 0) {
            break;
        }
        if (key->DataArea()[entry.FieldDataOffset] == 0 &&
            (entry.FieldOptions & mtifoIgnoreNull) != 0) {
            return false;
        }
        const HashField field{entry.FieldDataOffset, entry.FieldNo, type};
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
            fields.push_back(field);
        }
    }
    if (fields.empty()) {
        return false;
    }
    std::sort(fields.begin(), fields.end(),
              [](const HashField& a, const HashField& b) { return a.FieldNo < b.FieldNo; });
    if (!m_locateCache) {
        m_locateCache.reset(new TdmqLocateCache);
    }
    TdmqLocateCache& cache = *m_locateCache;
    if (!cache.InStep(rowOrder)) {
        cache.Rebuild(*m_store, rowOrder);
    }
    if (!cache.Valid()) {
        return false;
    }
    if (!cache.SettlePending(*m_store)) {
        cache.Invalidate();
        return false;
    }
    const TdmqLocateCache::KeyHash& hash = cache.HashFor(fields, rowOrder);
    const std::uint64_t code = recordCode(fields, *key);
    const std::int32_t head = TdmqLocateCache::Head(hash, code);
    position = -1;
    if (head == kNone) {
        return true;
    }
    std::int32_t slot = head;
    do {
        if (hash.Codes[static_cast<std::size_t>(slot)] == code) {
            TdmqRecord* record = const_cast<TdmqRecord*>(cache.Member(*m_store, slot));
            if (record == nullptr) {
                cache.Invalidate();
                return false;
            }
            if (rowOrder.CompareKeys(&keyList, key, record, false, false) == 0) {
                if (!m_needsRecordChecks || AcceptRecord(record, false)) {
                    position = rowPositionOf(rowOrder, *record);
                    if (position < 0) {
                        cache.Invalidate();
                        return false;
                    }
                    return true;
                }
                // A filter handler that changed the table leaves the walk to the scan.
                if (!cache.InStep(rowOrder)) {
                    return false;
                }
            }
        }
        slot = hash.Next[static_cast<std::size_t>(slot)];
    } while (slot != head);
    return true;
}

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
    bool scans = !(m_currentIndex->Sorted() && m_currentIndex->Count() > kScanLimit);
    if (!scans && !m_autoAddIndexes) {
        scans = true;
        for (int i = m_indexes->IndexCount() - 1; i >= 0 && scans; --i) {
            const TdmqIndex& index = (*m_indexes)[i];
            scans = !(index.Sorted() && FieldListStartsWith(index.FieldList(), keyList));
        }
    }
    int position = -1;
    if (scans) {
        TdmqFieldList list;
        keyList.AssignTo(list);
        m_currentIndex->FieldList().MergeOptionsInto(list);
        if (LocateByCache(list, key.get(), position)) {
            return position;
        }
    }
    bool found = false;
    m_indexes->FindByFieldList(keyList, key.get(), false, true, m_autoAddIndexes, position, found);
    return found ? position : -1;
}

bool TdmqCustomMemTable::Locate(const std::string& keyFields, const db::Variant& keyValues,
                                db::TLocateOptions options)
{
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
        ~Restore() { table.SetRecordOverride(previous); }
    } restore{*this, RecordOverride()};
    SetRecordOverride(record);
    GetCalcFields(reinterpret_cast<db::TRecordBuffer>(record));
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

void TdmqCustomMemTable::SortIndexEntries(TdmqIndex& index)
{
    TdmqCommon::Guard guard(*m_store);
    index.CollectRecords();
    if (index.Count() == 0) {
        index.SetSorted(true);
        return;
    }
    KeyedSort sort(*this, index);
    if (!sort.Prepare()) {
        index.SortEntries();
        return;
    }
    SortScope scope(*this);
    sort.Sort();
    if ((index.Options() & mtcoUnique) != 0) {
        for (int i = 1; i < index.Count(); ++i) {
            if (index.CompareKeys(nullptr, index.Entry(i - 1), index.Entry(i), false, false) == 0) {
                throw EMemTableDupKey();
            }
        }
    }
}

void TdmqCustomMemTable::SortByFields(const std::string& fieldNames,
                                      TdmqMemTableCompareOptions options)
{
    if (!Active()) {
        return;
    }
    CheckBrowseMode();
    TdmqIndex* previous = m_defaultSortIndex;
    const auto dropPrevious = [&] {
        if (previous != nullptr) {
            m_indexes->RemoveIndex(previous);
        }
    };
    std::unique_ptr<TdmqIndex> index;
    if (fieldNames.find_first_not_of(" \t") != std::string::npos) {
        try {
            index = std::make_unique<TdmqIndex>("__MT__DEFSORT", *this, fieldNames, options, true,
                                                true);
            SortIndexEntries(*index);
        } catch (...) {
            // A sort index that failed is not kept: the table returns to the row order.
            index.reset();
            SelectIndex(nullptr);
            dropPrevious();
            throw;
        }
    }
    TdmqIndex* next = index.get();
    if (index) {
        m_indexes->RegisterIndex(std::move(index));
    }
    m_defaultSortIndex = next;
    // The previous sort index stays until the switch has left it.
    SelectIndex(next);
    dropPrevious();
}

} // namespace dmq
