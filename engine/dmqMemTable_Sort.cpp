#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Collation.h"
#include "platform/Memory.h"

namespace DMQ_NAMESPACE {

// SortByFields, which the older generation does not offer.
#if !DMQ_OLDER_GENERATION
namespace {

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
            if (db::IsNarrowTextType(type)) {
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
        // Over sort keys alone, with nulls first or last as a whole, the comparison is a total
        // preorder.
        m_totalPreorder = true;
        for (int i = 0; i < m_list.Count(); ++i) {
            m_totalPreorder = m_totalPreorder &&
                              m_kinds[static_cast<std::size_t>(i)] == Kind::Collated &&
                              (m_list[i].FieldOptions & mtifoIgnoreNull) == 0;
        }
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
        if (m_totalPreorder) {
            InsertionByParts();
        } else {
            InsertionPass(0, n - 1);
        }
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

    // Under a total preorder the insertion pass over the whole order gives the one stable sort
    // of what the partitions left. So does a pass over each of a few parts on threads of their
    // own, each part then merged stably into the sorted ones before it: only the entries either
    // side of the seam that are out of order with the other side move.
    void InsertionByParts()
    {
        const std::size_t n = m_order.size();
        const std::size_t parts = workerCount(n, kMinSortRun);
        const auto begin = [&](std::size_t part) { return static_cast<int>(n * part / parts); };
        runParallel(parts,
                    [&](std::size_t part) { InsertionPass(begin(part), begin(part + 1) - 1); });
        const auto less = [this](const Item& a, const Item& b) { return Compare(a, b) < 0; };
        for (std::size_t part = 1; part < parts; ++part) {
            const auto middle = m_order.begin() + begin(part);
            const auto last = m_order.begin() + begin(part + 1);
            const auto from = std::upper_bound(m_order.begin(), middle, *middle, less);
            const auto to = std::lower_bound(middle, last, *(middle - 1), less);
            std::inplace_merge(from, middle, to, less);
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
    bool m_totalPreorder = false;
    std::vector<Kind> m_kinds;
    // Each run writes every element of its own part before it is read, so the arrays are not
    // zero-filled first: their pages are first touched by the runs, at once.
    std::vector<Value, platform::LargeArrayAllocator<Value>> m_values;
    std::vector<Item, platform::LargeArrayAllocator<Item>> m_order;
    std::vector<std::string> m_arenas;
};

} // namespace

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

#endif

} // namespace DMQ_NAMESPACE
