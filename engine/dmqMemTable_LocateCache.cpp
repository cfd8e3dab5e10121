/*
 * Speeds up key searches in row order with hash chains over the store's slots. LocateByCache picks
 * the leading key fields that can be hashed, brings the cache up to date, walks one chain and
 * confirms each candidate with CompareKeys. ReflectLocateCache passes table changes to Follow,
 * which applies a single append or delete, queues an edit, or drops everything. The change
 * counters of the row order's entries tell whether the cache still matches them; if not, Rebuild
 * must run before the chains are used.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

// Below this many row-order entries the scan is as quick as the accelerator.
constexpr int kCacheMinEntries = 64;
// Key layouts kept at once; the least recently used one goes first.
constexpr std::size_t kMaxKeyHashes = 4;
// Slots are never negative, so both marks stay distinct from them: kNone is a bucket without
// records, kAbsent a slot that is in no chain.
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kAbsent = -2;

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

// Copies the bytes because a value inside a record need not be aligned for its type.
template <class T>
T load(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Spreads each input bit over the whole word. Buckets are chosen by the low bits alone, so without
// this, values that differ only in high bits would share a bucket. The multiplications wrap, which
// is well defined for unsigned types.
std::uint64_t mix(std::uint64_t value)
{
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Bit patterns may differ where values count as equal: 0.0 and -0.0 both give 0, and every NaN
// gives the same code. All other values are coded by their bits.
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
        // Sign extension gives -1 the code with all 64 bits set; any fixed mapping would do, as
        // long as it is the same for keys and records.
        return static_cast<std::uint64_t>(load<std::int16_t>(value));
    case db::ftWord:
        return load<std::uint16_t>(value);
    case db::ftBoolean:
        // Any nonzero stored value means true, so 1 and 0xFFFF must share a code.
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
            // Mixing before each part makes the order count: month 2, day 3 and month 3, day 2 get
            // different codes apart from chance collisions.
            code = mix(code) ^ part;
        }
        return code;
    }
    default:
        return doubleCode(load<double>(value));
    }
}

// One field of a key layout. Equality covers all three members, and HashFor relies on it to
// recognise a layout it already holds.
struct HashField
{
    int Offset;
    int FieldNo;
    db::TFieldType Type;
    bool operator==(const HashField&) const = default;
};

// Folds the fields into one code, reading at each offset a flag byte, 0 for null, and the value
// right after it. Equal keys give equal codes, but different keys may collide, so a match still
// has to be compared.
std::uint64_t recordCode(const std::vector<HashField>& fields, const TdmqRecord& record)
{
    std::uint64_t code = 0x9e3779b97f4a7c15ULL;
    for (const HashField& field : fields) {
        const std::uint8_t* flag = record.DataArea() + field.Offset;
        const std::uint64_t value = *flag == 0 ? 0x6e756c6cULL : valueCode(field.Type, flag + 1);
        // The added 1 keeps a null apart from a real value with the same code: the integer
        // 0x6e756c6c enters mix just as null does, but ends one higher.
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
            // An equal serial on another record object means the entries no longer hold this
            // record, so it counts as not found.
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

} // namespace

// Maps the key values of the row order's records to the records, per layout of leading key
// fields: a chain per bucket, circular and doubly linked over store slots, in RecordSerial
// order, which is row order. It mirrors the row order's entries: every insert and delete it is
// told of must be the only change of the entries since the last one, else it forgets
// everything and is rebuilt from the entries at its next use.
class TdmqLocateCache
{
public:
    // The chains for one layout. Heads is indexed by bucket; Next, Prior and Codes are indexed by
    // store slot and grow together with m_members.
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
        // True means that both counters still stand where the cache last recorded them, so its
        // chains cover the same entries. Values edited in place do not show here; they wait in
        // m_pending.
        return m_valid && rowOrder.Entries().SingleChanges() == m_singleChanges &&
               rowOrder.Entries().Rebuilds() == m_rebuilds;
    }

    // A change the row order has just taken in: nothing, or exactly one insert or delete of
    // record; anything else makes the cache forget.
    void Follow(int kind, const TdmqRecord& record, const TdmqIndex& rowOrder)
    {
        const TdmqIndexEntries& entries = rowOrder.Entries();
        // The subtraction is unsigned, so a counter that went backwards gives a huge number and
        // ends in Invalidate like any other unexplained change.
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
            // Only a record appended at the end can be linked at the chain tails without breaking
            // their serial order.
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
        // The layouts are copied first because Invalidate clears the hashes; they are built again
        // below, so layouts in use survive a rebuild.
        std::vector<std::vector<HashField>> layouts;
        for (const auto& hash : m_hashes) {
            layouts.push_back(hash->Fields);
        }
        Invalidate();
        if (!rowOrder.AppendOrdered()) {
            return;
        }
        const auto slots = static_cast<std::size_t>(store.SlotCount());
        // Membership, serials and m_count must be complete before AddHash runs, which sizes its
        // arrays and buckets from them.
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

    // Returns the hash for exactly this layout, building it if needed. Asking for a fifth layout
    // drops the one with the lowest LastUse, so a reference from an earlier call may no longer be
    // valid.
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

    // Links a record appended to the row order into every hash. It forgets everything when the
    // slot is already a member or when the records would outnumber the buckets of the first hash:
    // 100 records get 256 buckets, and the 257th record leads to a rebuild with 1024.
    void Inserted(const TdmqRecord& record, const TdmqIndex& rowOrder)
    {
        const auto slot = static_cast<std::size_t>(record.StoreSlot);
        if (!rowOrder.AppendOrdered() || m_count + 1 > BucketCount() ||
            (slot < m_members.size() && m_members[slot] != 0)) {
            Invalidate();
            return;
        }
        if (slot >= m_members.size()) {
            // At least doubles the arrays, so a run of appends does not resize them each time.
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
        // Counts the change just taken in, so that InStep holds again.
        ++m_singleChanges;
    }

    // Takes the record out of every chain. The serial must match as well as the slot, since a
    // reused slot could belong to another record.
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
        // Caps the queue at 1024 entries or an eighth of the records, whichever is more: 80,000
        // records allow 10,000. Beyond that, a rebuild replaces the rehashing. The same slot may
        // be queued repeatedly; later rounds find its code unchanged.
        if (m_pending.size() > std::max<std::size_t>(1024, m_count / 8)) {
            Invalidate();
        }
    }

    // Rehashes the records edited since the last use; false when one is no longer there.
    bool SettlePending(const TdmqCommon& store)
    {
        for (const std::int32_t slot : m_pending) {
            // Deleted after it was edited; Deleted has already unlinked it.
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
                    // Unlink finds the bucket through the old code, so it must run before
                    // InsertInOrder stores the new one.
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
        // The serial tells whether the slot still holds the record that was hashed or has been
        // given to another one.
        const TdmqRecord* record = store.SlotRecord(slot);
        if (record == nullptr ||
            record->RecordSerial != m_serials[static_cast<std::size_t>(slot)]) {
            return nullptr;
        }
        return record;
    }

    static std::int32_t Head(const KeyHash& hash, std::uint64_t code)
    {
        // The mask works as a remainder only because the bucket count is a power of two.
        return hash.Heads[static_cast<std::size_t>(code & (hash.Heads.size() - 1))];
    }

private:
    // With no hashes there are no chains to outgrow, so SIZE_MAX lets any insert through.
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
        // Doubles from 64 until there are at least two buckets per record: 100 records need 200
        // and get 256.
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
        // The hashes are held by pointer, so the returned reference stays valid when the vector
        // grows.
        m_hashes.push_back(std::move(hash));
        return *m_hashes.back();
    }

    // Splices slot in behind node. The old successor is read first because Next of node is
    // overwritten; with a single node, successor and node are the same and the ring still closes.
    static void LinkAfter(KeyHash& hash, std::int32_t node, std::int32_t slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        const std::int32_t after = hash.Next[static_cast<std::size_t>(node)];
        hash.Prior[s] = node;
        hash.Next[s] = after;
        hash.Next[static_cast<std::size_t>(node)] = slot;
        hash.Prior[static_cast<std::size_t>(after)] = slot;
    }

    // Adds a slot as the last of its chain. The record must have a higher serial than those
    // already there, as it does when records are taken in row order. The chain is circular, so the
    // tail is found as Prior of the head without a walk.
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

    // Puts a rehashed record at its place by serial, walking back from the tail. In a chain 3, 7,
    // 9, serial 5 passes 9 and 7 and is linked after 3. Appending instead would let a later row be
    // found before an earlier one.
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
            // Even the head is later, so the slot goes between tail and head and becomes the new
            // head: serial 1 before 3, 7, 9.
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
        // A node that is its own successor was alone in the ring, so the bucket becomes empty.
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
    // The entries' counters as of the last change the cache took in; InStep and Follow compare
    // against them.
    std::uint64_t m_singleChanges = 0;
    std::uint64_t m_rebuilds = 0;
    std::size_t m_count = 0;
    std::uint64_t m_uses = 0;
    // Serials and membership by store slot; a serial means something only while its m_members
    // value is 1.
    std::vector<std::uint32_t> m_serials;
    std::vector<std::uint8_t> m_members;
    std::vector<std::int32_t> m_pending;
    std::vector<std::unique_ptr<KeyHash>> m_hashes;
};

// Placed after the class because delete needs its complete type.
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

// Tells the cache of a change. An invalid cache is left alone, since its next use rebuilds it from
// the entries anyway.
void TdmqCustomMemTable::ReflectLocateCache(int kind, TdmqRecord* record)
{
    if (m_locateCache && m_locateCache->Valid() && record != nullptr) {
        m_locateCache->Follow(kind, *record, m_indexes->RowOrder());
    }
}

// True means the search is answered, with position -1 for no match; false means the caller must
// search by other means. The cache serves only the row order, in serial order, with 65 or more
// entries and no custom comparison.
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
        const int fieldNo = TdmqCommon::EntryFieldNo(entry);
        if (!isHashable(type) || fieldNo < 1 || m_store->FieldStorageFlags(fieldNo - 1) != 0) {
            // Stops at the first field that cannot be hashed instead of skipping it. For an
            // integer field followed by a string field, only the integer is hashed and CompareKeys
            // settles the string; with the string first, the scan has to do it.
            break;
        }
        const int offset = m_store->EntryDataOffset(entry);
        // A null key value that is to be ignored matches records with any value, which a single
        // hash code cannot express.
        if (key->DataArea()[offset] == 0 && (entry.FieldOptions & mtifoIgnoreNull) != 0) {
            return false;
        }
        const HashField field{offset, fieldNo, type};
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
            fields.push_back(field);
        }
    }
    if (fields.empty()) {
        return false;
    }
    // Sorting by field number lets the same fields named in another order share one layout. Key
    // and records are coded in that same order.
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
    // Edits must be rehashed before the walk, or a record would still sit in the bucket of its old
    // values.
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
        // A bucket mixes different codes; comparing them first spares most CompareKeys calls. The
        // chain runs in row order, so the first accepted match is the one a scan from the top
        // would find.
        if (hash.Codes[static_cast<std::size_t>(slot)] == code) {
            TdmqRecord* record = const_cast<TdmqRecord*>(cache.Member(*m_store, slot));
            if (record == nullptr) {
                cache.Invalidate();
                return false;
            }
            // Compares by the full key list, which covers the fields left out of the hash, partial
            // and case options, and chance collisions.
            if (rowOrder.CompareKeys(&keyList, key, record, false, false) == 0) {
                if (!RecordChecksNeeded() || AcceptRecord(record, false)) {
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

} // namespace DMQ_NAMESPACE
