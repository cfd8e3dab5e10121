/*
 * Holds the records of an in-memory dataset and the values too long or too variable to sit inside
 * them. ComputeRecordLayout settles each field's offset and storage flags, and every allocation,
 * copy, read, write and comparison of a record relies on them, so it must run before records are
 * allocated. Records and short values come from two slabs that name a block by a 32-bit handle,
 * with the heap as fallback. Stored records stand in a slot list, where slot and serial together
 * identify one. Table operations and changes to the store run under its lock and are passed on to
 * the attached tables.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

#include <malloc.h>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Memory.h"

namespace DMQ_NAMESPACE {

using namespace db;

namespace {

// Bytes of a field's value kept in line: a calculated field's native size, else the size its
// type is stored in.
std::size_t inLineValueSize(const TField& field)
{
    return static_cast<std::size_t>(
        field.FieldNo() < 1 ? field.DataSize() : FieldDataSize(field.DataType(), field.Size()));
}

// The value of a field kept in line, to or from a record; the number types are copied without a
// call, since every field read and write of a record and every filter test pass here.
void copyInLineValue(void* buffer, const void* value, const TField& field)
{
    switch (FixedNativeSize(field.DataType())) {
    case 2:
        std::memcpy(buffer, value, 2);
        return;
    case 4:
        std::memcpy(buffer, value, 4);
        return;
    case 8:
        std::memcpy(buffer, value, 8);
        return;
    default:
        break;
    }
    // All other types copy their full declared storage, not just the used part, so both sides must
    // have inLineValueSize bytes.
    std::memcpy(buffer, value, inLineValueSize(field));
}

// Each attach position owns one such slot in every record, so 3 positions add 24 bytes to the
// record.
constexpr int kBookmarkSlotSize = 8;

void readHeaderInto(const TdmqRecord* source, TdmqRecord* target)
{
    target->IndexPosition = source->IndexPosition;
    target->StoreSlot = source->StoreSlot;
    target->RecordSerial = source->RecordSerial;
    // The flags are dropped although PriorVersion is copied: with rfStoreOwned set, FreeRecord
    // would follow the chain from this buffer and free versions that belong to the store.
    target->RecordFlags = 0;
    target->ChangeStatus = source->ChangeStatus;
    target->PriorVersion = source->PriorVersion;
    target->VersionLevel = source->VersionLevel;
}

// The value an in-line reference without buffer stands for: an empty text or byte string.
constexpr std::uint8_t kEmptyValue[8] = {};

// Bytes of a native value worth keeping: texts up to their terminator, wide texts and
// variable byte strings up to their length.
std::uint32_t storedSize(TFieldType type, int fieldSize, const void* value)
{
    const int capacity = FieldDataSize(type, fieldSize);
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    // The search stops one byte before the capacity, so the result never exceeds it. With a
    // capacity of 11, "abc" gives 4, and a text of 10 or more characters gives 11; the caller then
    // sets the last byte to the terminator.
    if (IsNarrowTextType(type)) {
        return static_cast<std::uint32_t>(
            strnlen(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(capacity - 1)) +
            1);
    }
    // The first 4 bytes hold the length in bytes. An odd length is rounded down to whole 2-byte
    // characters, so 7 gives 4 + 6 = 10, and a length beyond the capacity is cut to what fits
    // after the prefix.
    if (type == ftWideString) {
        std::uint32_t length;
        std::memcpy(&length, bytes, 4);
        return 4 + std::min<std::uint32_t>(length & ~1u, static_cast<std::uint32_t>(capacity - 4));
    }
    // The first 2 bytes hold the length. A length of 300 in a field of size 100 is cut, which
    // gives 2 + 100 = 102.
    if (type == ftVarBytes) {
        std::uint16_t length;
        std::memcpy(&length, bytes, 2);
        return 2 + std::min<std::uint32_t>(length, static_cast<std::uint32_t>(fieldSize));
    }
    return static_cast<std::uint32_t>(capacity);
}

// Tells whether a value can be kept as a set flag without any buffer. Only types with a terminator
// or a length prefix can be empty; for the rest, zero bytes are an ordinary value and the answer
// is false.
bool isEmptyValue(TFieldType type, const void* value)
{
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    if (IsNarrowTextType(type)) {
        return bytes[0] == 0;
    }
    if (type == ftWideString) {
        return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    }
    if (type == ftVarBytes) {
        return bytes[0] == 0 && bytes[1] == 0;
    }
    return false;
}

#if defined(VORTIL_ADDRESS_SANITIZER)
// Poisoning works in steps of 8 bytes.
constexpr std::size_t kValueAlignment = 8;
// Marks bytes as out of bounds for the address sanitizer, so that touching a block that is free or
// not yet handed out is reported at once.
void poison(const void* address, std::size_t size)
{
    __asan_poison_memory_region(address, size);
}
void unpoison(const void* address, std::size_t size)
{
    __asan_unpoison_memory_region(address, size);
}
#else
// Without the sanitizer a value block needs no more than the alignment of its own header, and the
// two marking functions do nothing.
constexpr std::size_t kValueAlignment = alignof(TdmqValueBuffer);
void poison(const void*, std::size_t) {}
void unpoison(const void*, std::size_t) {}
#endif

// Chunks grow from the first size to the largest, so that a small store takes little; from the
// large page size on they are large blocks, so that filling a large store faults few pages.
constexpr std::size_t kFirstChunkSize = 16 * 1024;
// The slab derives the number of handle bits for a place within a chunk from the trailing zero
// bits of this size, so it has to stay a power of two.
constexpr std::size_t kLargestChunkSize = 2 * platform::kLargePageSize;

// A free block keeps the address of the next free block of its size in its first bytes.
void* nextFreeBlock(void* block)
{
    void* next;
    // The link lies in poisoned memory, so it is opened for this one read and closed again. A
    // block must have room for a pointer, even when the value it held was shorter.
    unpoison(block, sizeof next);
    std::memcpy(&next, block, sizeof next);
    poison(block, sizeof next);
    return next;
}
void linkFreeBlock(void* block, void* next)
{
    unpoison(block, sizeof next);
    std::memcpy(block, &next, sizeof next);
    poison(block, sizeof next);
}

// Writes the shortest native form of an empty value: a zero length prefix, or a lone terminator.
// ftBytes has no length of its own, so all its bytes are cleared. The rest of the buffer is left
// as it was.
void writeEmptyValue(TFieldType type, int fieldSize, void* buffer)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (type == ftWideString) {
        std::memset(bytes, 0, 4);
    } else if (type == ftVarBytes) {
        std::memset(bytes, 0, 2);
    } else if (type == ftBytes) {
        std::memset(bytes, 0, static_cast<std::size_t>(fieldSize));
    } else {
        bytes[0] = 0;
    }
}

} // namespace

// A handle is a chunk number in the upper bits and a place, counted in alignment units, in the
// lower m_unitBits. With an alignment of 8 and a largest chunk of 4 MiB, the shift is 3, the place
// takes 22 - 3 = 19 bits and 2^12 - 2 = 4094 chunks can be numbered. Since numbers begin at 1,
// handle 0 is free to mean no block. The alignment must be a power of two.
TdmqStoreSlab::TdmqStoreSlab(std::size_t alignment)
    : m_alignment(alignment), m_alignmentShift(std::countr_zero(alignment)),
      m_unitBits(std::countr_zero(kLargestChunkSize) - m_alignmentShift),
      m_unitMask((std::uint32_t{1} << m_unitBits) - 1),
      // Numbers from 1, and the top bit of a handle left to the caller; the last number is
      // spared so that no handle has every bit set.
      m_maxChunks((std::size_t{1} << (31 - m_unitBits)) - 2)
{}

const TdmqStoreSlab::Chunk* TdmqStoreSlab::FindChunk(const std::uint8_t* p) const
{
    // The last hit is only an index into a list that may have been reordered or emptied since, so
    // its range is checked anew before it is trusted to skip the search.
    if (m_lastFound < m_chunks.size() && p >= m_chunks[m_lastFound].Begin &&
        p < m_chunks[m_lastFound].End) {
        return &m_chunks[m_lastFound];
    }
    const auto after = std::upper_bound(
        m_chunks.begin(), m_chunks.end(), p,
        [](const std::uint8_t* address, const Chunk& chunk) { return address < chunk.Begin; });
    // The search finds the first chunk that begins after the address, so only the one before it
    // can contain the address. Chunks need not adjoin, so the address may still lie in a gap past
    // that chunk's end.
    if (after == m_chunks.begin() || p >= std::prev(after)->End) {
        return nullptr;
    }
    m_lastFound = static_cast<std::size_t>(std::prev(after) - m_chunks.begin());
    return &*std::prev(after);
}

// Returns the handle of an address, or 0 when it lies in no chunk. The outer bounds turn away
// addresses beyond all chunks without a search. An address 64 bytes into a chunk with an alignment
// of 8 gives FirstHandle + 8.
std::uint32_t TdmqStoreSlab::HandleInOlderChunk(const std::uint8_t* p) const
{
    if (p < m_low || p >= m_high) {
        return 0;
    }
    const Chunk* chunk = FindChunk(p);
    if (chunk == nullptr) {
        return 0;
    }
    return chunk->FirstHandle + static_cast<std::uint32_t>((p - chunk->Begin) >> m_alignmentShift);
}

// Starts a new chunk and makes it the current one. Sizes double from 16 KiB, so 16, 32, 64 and so
// on up to the largest, unless ExpectBytes asked for more or the block itself needs more. The
// result is false when the chunk numbers are used up.
bool TdmqStoreSlab::AddChunk(std::size_t minimum)
{
    if (m_chunkBases.size() >= m_maxChunks) {
        return false;
    }
    const std::size_t grown =
        std::max(m_nextChunkSize == 0 ? kFirstChunkSize : m_nextChunkSize * 2, m_leastChunkSize);
    const std::size_t size = std::max(std::min(grown, kLargestChunkSize), minimum);
    // Room in both lists is made before the block is taken, so that the insertions below cannot
    // throw and leave a block that nobody frees.
    m_chunks.reserve(m_chunks.size() + 1);
    m_chunkBases.reserve(m_chunkBases.size() + 1);
    auto* begin = static_cast<std::uint8_t*>(platform::AllocateBlock(size));
    m_chunkBases.push_back(begin);
    // The base list is in the order of chunk numbers and the chunk list in the order of addresses.
    // The number is the base's position plus one, so a base must never change its position.
    const Chunk chunk{begin, begin + size,
                      static_cast<std::uint32_t>(m_chunkBases.size()) << m_unitBits};
    m_chunks.insert(
        std::upper_bound(m_chunks.begin(), m_chunks.end(), chunk,
                         [](const Chunk& a, const Chunk& b) { return a.Begin < b.Begin; }),
        chunk);
    poison(begin, size);
    m_low = m_chunks.front().Begin;
    m_high = std::max_element(m_chunks.begin(), m_chunks.end(), [](const Chunk& a, const Chunk& b) {
                 return a.End < b.End;
             })->End;
    // Allocation goes on in the new chunk; the unused end of the former one is not returned to.
    m_current = begin;
    m_next = begin;
    m_end = begin + size;
    m_currentHandle = chunk.FirstHandle;
    // Keeps the size reached by doubling, not the one enforced by a single request, so the next
    // chunk grows from the regular series.
    m_nextChunkSize = std::min(grown, kLargestChunkSize);
    return true;
}

// Hands out a freed block of the same rounded size first, then the next bytes of the current
// chunk. It returns null for a size above the largest block and when no further chunk can be
// numbered; callers in this store then turn to the heap.
void* TdmqStoreSlab::AllocateSlowly(std::size_t size)
{
    if (size > kLargestBlock) {
        return nullptr;
    }
    const std::size_t bytes = BlockSize(size);
    // Free lists are indexed by the rounded size in alignment units: 24 bytes at an alignment of 8
    // are class 3. The list is resized before the reference into it is taken, since a resize would
    // leave that reference dangling.
    const std::size_t sizeClass = bytes >> m_alignmentShift;
    if (sizeClass >= m_freeLists.size()) {
        // Sized now, so that Free finds its list.
        m_freeLists.resize(sizeClass + 1);
    }
    void*& freeList = m_freeLists[sizeClass];
    void* block;
    if (freeList != nullptr) {
        block = freeList;
        freeList = nextFreeBlock(block);
    } else {
        if (static_cast<std::size_t>(m_end - m_next) < bytes && !AddChunk(bytes)) {
            return nullptr;
        }
        block = m_next;
        m_next += bytes;
    }
    // Only the bytes asked for are opened; the padding up to the rounded size stays poisoned, so a
    // write past the requested size is caught.
    unpoison(block, size);
    ++m_liveBlocks;
    return block;
}

// The size must round to the same block size as the one allocated, because it alone picks the free
// list; another size would hand the block out later at a wrong length. The block becomes the head
// of its list and is the next one reused.
void TdmqStoreSlab::Free(void* block, std::size_t size)
{
    const std::size_t bytes = BlockSize(size);
    poison(block, bytes);
    --m_liveBlocks;
    void*& freeList = m_freeLists[bytes >> m_alignmentShift];
    linkFreeBlock(block, freeList);
    freeList = block;
}

// Raises the least size of chunks still to be added, so that a known amount of data fills fewer of
// them. An expectation above the largest chunk is cut to it, and a smaller one than before changes
// nothing.
void TdmqStoreSlab::ExpectBytes(std::size_t bytes)
{
    m_leastChunkSize = std::max(m_leastChunkSize, std::min(bytes, kLargestChunkSize));
}

// Gives every chunk back whether or not blocks in it are in use, so all pointers and handles into
// the slab end here. ClearStore therefore looks at LiveBlocks first.
void TdmqStoreSlab::Release()
{
    for (const Chunk& chunk : m_chunks) {
        const auto size = static_cast<std::size_t>(chunk.End - chunk.Begin);
        // The poison marks are lifted before the memory is given back, or its next user would be
        // reported for touching it.
        unpoison(chunk.Begin, size);
        platform::FreeBlock(chunk.Begin, size);
    }
    m_chunks = {};
    m_chunkBases = {};
    m_freeLists = {};
    m_low = nullptr;
    m_high = nullptr;
    m_current = nullptr;
    m_next = nullptr;
    m_end = nullptr;
    m_currentHandle = 0;
    m_nextChunkSize = 0;
    m_leastChunkSize = 0;
    m_liveBlocks = 0;
}

// Does everything in a takeover that can fail, so that TakeOver can be noexcept. It must be called
// with the same slab beforehand, and neither slab may gain chunks or size classes in between.
void TdmqStoreSlab::ReserveTakeOver(const TdmqStoreSlab& other)
{
    if (m_chunkBases.size() + other.m_chunkBases.size() > m_maxChunks) {
        throw std::bad_alloc();
    }
    m_chunks.reserve(m_chunks.size() + other.m_chunks.size());
    m_chunkBases.reserve(m_chunkBases.size() + other.m_chunkBases.size());
    if (m_freeLists.size() < other.m_freeLists.size()) {
        m_freeLists.resize(other.m_freeLists.size());
    }
}

// Moves all chunks of the other slab here without copying a block. Addresses stay the same while
// handles grow by a fixed shift, so handles stored in records must be adjusted by the same amount.
// Both slabs need the same alignment, since it decides how a handle is split.
void TdmqStoreSlab::TakeOver(TdmqStoreSlab& other) noexcept
{
    if (&other == this || other.m_chunks.empty()) {
        return;
    }
    // Taken before the base list grows, because the shift stands for the chunks this slab already
    // has. With 3 chunks here, the other slab's chunk 1 becomes chunk 4.
    const std::uint32_t shift = TakeOverShift();
    for (Chunk chunk : other.m_chunks) {
        chunk.FirstHandle += shift;
        m_chunks.push_back(chunk);
    }
    // Appended in their own order, so that each base lands at the position its shifted chunk
    // number names.
    m_chunkBases.insert(m_chunkBases.end(), other.m_chunkBases.begin(), other.m_chunkBases.end());
    std::sort(m_chunks.begin(), m_chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.Begin < b.Begin; });
    // Other's free blocks come first, as the last freed.
    for (std::size_t i = 0; i < other.m_freeLists.size(); ++i) {
        void* otherList = other.m_freeLists[i];
        if (otherList == nullptr) {
            continue;
        }
        // The list is walked to its last block, which is then linked to this slab's list. The cost
        // grows with the other slab's free blocks, not with its live ones.
        void* last = otherList;
        for (void* next = nextFreeBlock(last); next != nullptr; next = nextFreeBlock(last)) {
            last = next;
        }
        linkFreeBlock(last, m_freeLists[i]);
        m_freeLists[i] = otherList;
    }
    m_low = m_low == nullptr ? other.m_low : std::min(m_low, other.m_low);
    m_high = std::max(m_high, other.m_high);
    // Only one chunk can be filled at a time, so the one with more room left becomes current; on a
    // tie this slab keeps its own.
    if (other.m_end - other.m_next > m_end - m_next) {
        m_current = other.m_current;
        m_next = other.m_next;
        m_end = other.m_end;
        m_currentHandle = other.m_currentHandle + shift;
    }
    m_nextChunkSize = std::max(m_nextChunkSize, other.m_nextChunkSize);
    m_leastChunkSize = std::max(m_leastChunkSize, other.m_leastChunkSize);
    m_liveBlocks += other.m_liveBlocks;
    // The other slab forgets all it had, so that a later Release of it does not free chunks that
    // now belong here.
    other.m_chunks.clear();
    other.m_chunkBases.clear();
    other.m_freeLists.clear();
    other.m_low = nullptr;
    other.m_high = nullptr;
    other.m_current = nullptr;
    other.m_next = nullptr;
    other.m_end = nullptr;
    other.m_currentHandle = 0;
    other.m_nextChunkSize = 0;
    other.m_leastChunkSize = 0;
    other.m_liveBlocks = 0;
}

TdmqCommon::TdmqCommon(TdmqStoreTable* ownerTable)
    : m_recordSlab(alignof(TdmqRecord)), m_valueSlab(kValueAlignment), m_ownerTable(ownerTable),
      m_random(std::random_device{}())
{
    // Also sets the parts of the locale: 1024 splits into sort 0, sublanguage 1 and language 0.
    SetLocaleID(1024);
    DrawDataGeneration();
}

TdmqCommon::~TdmqCommon()
{
    // Works on a copy, because DetachTable overwrites entries of the member list while the loop
    // runs. Each table is closed while still attached, and told that the store is gone only after
    // it is detached.
    const std::vector<TdmqStoreTable*> tables = m_attachList;
    for (TdmqStoreTable* table : tables) {
        if (table != nullptr) {
            table->Close();
            DetachTable(table);
            table->StoreReleased();
        }
    }
    // The owner empties the store before; whatever is left must not leak.
    ClearStore();
}

// Takes the lock by way of the mutex. The favoured thread normally shows its presence through
// m_favouredIn, while the others hold the mutex and use m_shared to make it come here as well.
// Once both sides hold the mutex, they exclude each other like ordinary users.
void TdmqStoreLock::LockShared(std::uintptr_t self)
{
    // The favoured thread withdraws its mark before it asks for the mutex. A thread that holds the
    // mutex may be waiting for that mark to go, and each would otherwise wait for the other.
    if (self == m_favoured) {
        // Another thread may be waiting for this one to be out.
        m_favouredIn.store(kOut, std::memory_order_release);
        WakeWaiter();
        LockMutex();
        Enter(self, false);
        return;
    }
    LockMutex();
    if (m_favoured != kNoThread && m_shared.load(std::memory_order_relaxed) == 0) {
        m_shared.store(1, std::memory_order_relaxed);
        // The store to m_shared must be visible before m_favouredIn is read. Without the fence
        // this thread could miss the favoured thread's kIn while that thread misses m_shared, and
        // both would be inside.
        platform::HeavyFence();
        while (m_favouredIn.load(std::memory_order_acquire) == kIn) {
            m_favouredIn.wait(kIn, std::memory_order_acquire);
        }
    }
    Enter(self, false);
}

void TdmqStoreLock::UnlockShared()
{
    if (platform::CurrentThreadTag() == m_favoured) {
        // The favoured thread ends the shared phase while it still holds the mutex, under which
        // m_shared is set as well. The next other thread then finds 0 and goes through the fence
        // and the wait again.
        m_shared.store(0, std::memory_order_relaxed);
    }
    UnlockMutex();
}

void TdmqStoreLock::WakeWaiter()
{
    // The wait's own bookkeeping is not ordered by the fences above.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_favouredIn.notify_all();
}

void TdmqStoreLock::LockMutex()
{
    // The mutex has three states: free, held, and held with possible waiters. A thread that had to
    // wait takes it as kWaited even if nobody else is left, which costs at most one needless wake
    // but never loses a waiter.
    int expected = kFree;
    if (!m_mutex.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) {
        // Marked as waited for, so that the holder's unlock wakes a waiter.
        while (m_mutex.exchange(kWaited, std::memory_order_acquire) != kFree) {
            m_mutex.wait(kWaited, std::memory_order_relaxed);
        }
    }
}

void TdmqStoreLock::UnlockMutex()
{
    // A plain kHeld needs no wake. Waking one thread is enough, since it marks the mutex as
    // kWaited again when it takes it and so passes the duty on to its own unlock.
    if (m_mutex.exchange(kFree, std::memory_order_release) == kWaited) {
        m_mutex.notify_one();
    }
}

void TdmqCommon::LockStore()
{
    // A standalone store skips the lock altogether, so it must then be used by one thread at a
    // time.
    if (!m_standalone) {
        m_storeLock.lock();
    }
}

void TdmqCommon::UnlockStore()
{
    if (!m_standalone) {
        m_storeLock.unlock();
    }
}

void TdmqCommon::SetStandalone(bool value)
{
    Guard guard(*this);
    // Counts the places of the list, not the tables in them: a place left empty by DetachTable
    // still counts.
    if (m_attachList.size() > 1) {
        throw EMemTableError(SChildrenAttached);
    }
    m_standalone = value;
}

bool TdmqCommon::IsOutOfLineField(TFieldType type, int size) const
{
    // The declared size decides, not the length of a value: in the balanced and small modes a size
    // of 12 stays with the record and 13 goes out of line. In the other modes only blob types do.
    if (IsShortOutOfLineType(type) && size > 12) {
        return m_performance == mtpfBalanced || m_performance == mtpfSmall;
    }
    return db::IsBlobType(type);
}

// Divides a record's data area into field values, calculated fields, bookmark slots and
// references, in this order. For one 4-byte field, a short text, no calculated fields and one
// attach position, the value takes offsets 0 to 4 with its flag byte, the bookmark slot starts at
// 5 and the text's reference at 13. Records allocated under an earlier layout do not fit the new
// one.
void TdmqCommon::ComputeRecordLayout(int fieldCount)
{
    const TFieldDefs& defs = m_ownerTable->FieldDefs();
    if (defs.Count() == 0) {
        throw EMemTableError(SNoFields);
    }
    if (defs.TotalCount() > DMQ_MAX_FIELDS) {
        throw EMemTableError(STooManyFieldDefs);
    }
    m_bookmarkAreaSize = m_attachMaxCount * kBookmarkSlotSize;
    m_layoutFieldCount = fieldCount;
    m_fieldOffsets.assign(DMQ_MAX_FIELDS, 0);
    m_fieldStorageFlags.assign(DMQ_MAX_FIELDS, 0);
    m_outOfLineCount = 0;
    m_references.clear();

    // Entries are numbered by FieldNo (every definition of the tree, depth first); the
    // children of an out-of-line definition take no room.
    int running = 0;
    int visited = 0;
    std::function<void(const TFieldDefs&)> layoutFixed = [&](const TFieldDefs& list) {
        for (int i = 0; i < list.Count(); ++i) {
            ++visited;
            const TFieldDef& def = list[i];
            const TFieldType type = def.DataType();
            if (!IsSupportedType(type)) {
                throw EMemTableError(
                    "Fielddef " + def.Name() + " (" + def.DisplayName() + ")" +
                    platform::Format(SDatatypeNotSupported, static_cast<int>(type)));
            }
            const auto n = static_cast<std::size_t>(def.FieldNo() - 1);
            std::uint8_t flags = IsOutOfLineField(type, def.Size()) ? sfOutOfLine : 0;
            // The handler may move a field out of line or ask for compression, but no other flag
            // it sets is kept. Blob types are not put to it, nor are definitions without a field
            // object.
            if (m_ownerTable->OnSetupField && !db::IsBlobType(type)) {
                if (TField* field = m_ownerTable->Fields().FieldByNumber(def.FieldNo())) {
                    m_ownerTable->OnSetupField(*m_ownerTable, *field, flags);
                    flags &= sfOutOfLine | sfCompressed;
                }
            }
            // The offset stays -1 until the second pass. Skipping the rest of the step also leaves
            // out the children, which get neither room nor a slot of their own.
            if ((flags & sfOutOfLine) != 0) {
                m_fieldStorageFlags[n] = flags;
                m_fieldOffsets[n] = -1;
                continue;
            }
            // A short type that is not out of line still gets only a reference. Its value is
            // treated as part of the record and is copied along with it, unlike an out-of-line
            // value.
            if (IsShortOutOfLineType(type)) {
                m_fieldStorageFlags[n] = sfByReference;
                m_fieldOffsets[n] = -1;
                continue;
            }
            m_fieldStorageFlags[n] = 0;
            m_fieldOffsets[n] = running;
            // The extra byte is the flag in front of the value, which is 0 for null.
            running += FieldDataSize(type, def.Size()) + 1;
            if (def.ChildDefsIfAny() != nullptr) {
                layoutFixed(*def.ChildDefsIfAny());
            }
        }
    };
    layoutFixed(defs);
    // The older generation counts the definition entries the pass visited, not the fields.
    if (kOlderGeneration) {
        m_layoutFieldCount = visited;
    }

    m_calcAreaStart = running;
    m_calcAreaSize = m_ownerTable->CalcFieldsSize();
    m_bookmarkAreaStart = m_calcAreaStart + m_calcAreaSize;
    m_outOfLineAreaStart = m_bookmarkAreaStart + m_bookmarkAreaSize;

    int slots = 0;
    // A second pass is needed because references lie behind all other areas, whose total size is
    // known only after the first. Slots are given in the order of the definitions.
    std::function<void(const TFieldDefs&, bool)> layoutReferences = [&](const TFieldDefs& list,
                                                                        bool underOutOfLine) {
        for (int i = 0; i < list.Count(); ++i) {
            const TFieldDef& def = list[i];
            const auto n = static_cast<std::size_t>(def.FieldNo() - 1);
            std::uint8_t& flags = m_fieldStorageFlags[n];
            // Children of an out-of-line definition are visited but given no slot, since their
            // parent's value stands for them.
            if (!underOutOfLine && (flags & (sfOutOfLine | sfByReference)) != 0) {
                if ((flags & sfOutOfLine) != 0) {
                    // Set before the entry is recorded below, so that the reference list and the
                    // flags by field number agree.
                    if (m_performance == mtpfSmall) {
                        flags |= sfCompressed;
                    }
                    ++m_outOfLineCount;
                }
                m_fieldOffsets[n] = m_outOfLineAreaStart + slots * kReferenceSlotSize;
                m_references.push_back(
                    {m_fieldOffsets[n], flags, def.DataType(), def.FieldNo() - 1});
                ++slots;
            }
            if (def.ChildDefsIfAny() != nullptr) {
                layoutReferences(*def.ChildDefsIfAny(),
                                 underOutOfLine || (flags & sfOutOfLine) != 0);
            }
        }
    };
    layoutReferences(defs, false);

    m_fixedPartSize = m_outOfLineAreaStart;
    m_dataAreaSize = m_fixedPartSize + slots * kReferenceSlotSize;
    m_recordAllocSize = static_cast<int>(sizeof(TdmqRecord)) + m_dataAreaSize;
    // A heap record keeps full buffer addresses behind its data area, one for each reference,
    // because a reference itself has room only for a 32-bit word.
    m_sideAreaSize = slots * static_cast<int>(sizeof(TdmqValueBuffer*));
}

std::uint8_t* TdmqCommon::FieldValueAddress(TdmqRecord* record, const TField& field) const
{
    if (record == nullptr) {
        return nullptr;
    }
    // This is the address of the flag byte; the value or the reference word begins one byte later.
    return record->DataArea() + FieldDataOffset(field);
}

// Makes a record that can enter the slot list: it always has a handle, from the record slab or,
// failing that, from the list of heap records.
TdmqRecord* TdmqCommon::AllocateRecord() const
{
    return NewRecordBlock(true);
}

// Makes a work buffer, always on the heap and without a handle, so it must not be appended to the
// store or serve as a prior version.
TdmqRecord* TdmqCommon::AllocateBuffer() const
{
    return NewRecordBlock(false);
}

TdmqRecord* TdmqCommon::NewRecordBlock(bool inSlab) const
{
    const auto size = static_cast<std::size_t>(m_recordAllocSize);
    // Null when the record is too large for the slab or no chunk can be added; the heap then takes
    // over.
    void* block = inSlab ? m_recordSlab.Allocate(size) : nullptr;
    const bool onHeap = block == nullptr;
    if (!onHeap) {
        std::memset(block, 0, size);
    } else {
        // Behind the data area a heap record has its side area of buffer addresses and a 32-bit
        // word for its handle. The handle stays 0 for a buffer, which FreeRecordBlock reads as
        // having no place in the list.
        block =
            std::calloc(1, size + static_cast<std::size_t>(m_sideAreaSize) + sizeof(std::uint32_t));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
    }
    // Zero-filled: the data area is null and every reference empty.
    auto* record = new (block) TdmqRecord{};
    record->IndexPosition = -1;
    record->StoreSlot = -1;
    record->RecordSerial = 0xFFFFFFFFu;
    record->VersionLevel = -1;
    if (!onHeap) {
        return record;
    }
    MarkSideReferences(record);
    if (inSlab) {
        // A store record the slab could not serve is still named by a handle, so that it may
        // be a prior version.
        try {
            std::uint32_t place;
            // Places of freed heap records are used again first. The place number must stay below
            // the kHeapRecordHandle bit, which tells these handles from those of the slab.
            if (!m_freeHeapHandles.empty()) {
                place = m_freeHeapHandles.back();
                m_freeHeapHandles.pop_back();
                m_heapRecords[place] = record;
            } else {
                if (m_heapRecords.size() >= kHeapRecordHandle - 1) {
                    throw std::bad_alloc();
                }
                m_heapRecords.push_back(record);
                place = static_cast<std::uint32_t>(m_heapRecords.size() - 1);
            }
            SetHeapHandle(record, kHeapRecordHandle | place);
        } catch (...) {
            std::free(block);
            throw;
        }
    }
    return record;
}

// Marks every reference of a heap record as held in the side area. A record thus has either only
// side references or none, and ShiftHandles relies on that.
void TdmqCommon::MarkSideReferences(TdmqRecord* record) const
{
    for (const ReferenceEntry& ref : m_references) {
        std::memcpy(record->DataArea() + ref.offset + 1, &kSideReference, sizeof kSideReference);
    }
}

// Stores a buffer address in one of four forms: 0 for none, a side mark with the address behind
// the data area, a handle for a buffer in the value slab, or a handle with kCellReference for a
// slab cell that holds the address of a heap buffer. The buffer replaced is not freed here; that
// is left to the caller.
void TdmqCommon::SetReferenceAt(TdmqRecord* record, int offset, TdmqValueBuffer* buffer) const
{
    std::uint8_t* slot = record->DataArea() + offset + 1;
    std::uint32_t word = ReferenceWord(record, offset);
    if (word == kSideReference) {
        std::memcpy(SideAddressAt(record, offset), &buffer, sizeof buffer);
        return;
    }
    std::uint32_t next = 0;
    if (buffer != nullptr) {
        next = m_valueSlab.HandleOf(buffer);
        if (next == 0) {
            if ((word & kCellReference) != 0) {
                // The cell of the buffer replaced takes the new one.
                next = word;
                word = 0;
            } else {
                // The cell is allocated before anything in the record changes, so a failure leaves
                // the old reference intact.
                void* cell = m_valueSlab.Allocate(sizeof buffer);
                if (cell == nullptr) {
                    throw std::bad_alloc();
                }
                next = kCellReference | m_valueSlab.HandleOf(cell);
            }
            std::memcpy(m_valueSlab.Block(next & ~kCellReference), &buffer, sizeof buffer);
        }
    }
    // The old cell goes back only if it was not reused above, where word was set to 0 to keep it.
    if ((word & kCellReference) != 0) {
        m_valueSlab.Free(m_valueSlab.Block(word & ~kCellReference), sizeof buffer);
    }
    std::memcpy(slot, &next, sizeof next);
}

// Adjusts every handle in the other store's records, prior versions included, to the numbers they
// get once its slabs and heap places follow those of this store. It must run while the other store
// can still resolve its old handles, and both stores must share one record layout.
void TdmqCommon::ShiftHandlesOf(TdmqCommon& other, std::uint32_t valueShift,
                                std::uint32_t recordShift, std::uint32_t heapShift) const
{
    const bool values = valueShift != 0 && !m_references.empty();
    if (!values && recordShift == 0 && heapShift == 0) {
        return;
    }
    const auto shifted = [&](std::uint32_t handle) {
        if (handle == 0) {
            return handle;
        }
        return handle + ((handle & kHeapRecordHandle) != 0 ? heapShift : recordShift);
    };
    for (std::uint32_t& slot : other.m_slotList) {
        // The record is looked up before its slot is rewritten, and below, its prior version
        // before PriorVersion is; the shifted handles mean nothing to the other store.
        TdmqRecord* record = other.RecordOf(slot);
        slot = shifted(slot);
        while (record != nullptr) {
            TdmqRecord* prior =
                (record->RecordFlags & rfStoreOwned) != 0 ? other.PriorVersionOf(record) : nullptr;
            if (values) {
                ShiftHandles(record, valueShift);
            }
            record->PriorVersion = shifted(record->PriorVersion);
            // A heap record carries its own handle too, and it has to match the shifted one in the
            // slot or in the later version.
            if (!other.m_recordSlab.Holds(record) && HeapHandle(record) != 0) {
                SetHeapHandle(record, shifted(HeapHandle(record)));
            }
            record = prior;
        }
    }
}

void TdmqCommon::ShiftHandles(TdmqRecord* record, std::uint32_t shift) const
{
    for (const ReferenceEntry& ref : m_references) {
        const std::uint32_t word = ReferenceWord(record, ref.offset);
        if (word == kSideReference) {
            // One side mark means that all references of the record are side references, and these
            // hold addresses, which do not change.
            return;
        }
        if (word != 0) {
            // The addition also serves a cell reference: the cell moves to a new handle, while the
            // heap address inside it stays valid.
            const std::uint32_t shifted = word + shift;
            std::memcpy(record->DataArea() + ref.offset + 1, &shifted, sizeof shifted);
        }
    }
}

// Frees the block alone; the values it refers to must have been freed before, or their references
// are lost.
void TdmqCommon::FreeRecordBlock(TdmqRecord* record) const
{
    if (m_recordSlab.Holds(record)) {
        m_recordSlab.Free(record, static_cast<std::size_t>(m_recordAllocSize));
        return;
    }
    // A work buffer has handle 0 and skips this step. For a store record the place is emptied and
    // offered for reuse.
    if (const std::uint32_t handle = m_heapRecords.empty() ? 0 : HeapHandle(record)) {
        const std::uint32_t place = handle & ~kHeapRecordHandle;
        m_heapRecords[place] = nullptr;
        try {
            m_freeHeapHandles.push_back(place);
        } catch (const std::bad_alloc&) {
            // The place stays unused until the store goes.
        }
    }
    std::free(record);
}

// Copies the bytes into a new value, in the slab if asked and if it fits, else on the heap.
// FreeShortValue computes the slab block's size from Length, so Length must not change while a
// value lives in the slab.
TdmqValueBuffer* TdmqCommon::NewShortValue(bool inSlab, const void* bytes, std::uint32_t n) const
{
    if (inSlab) {
        if (void* block = m_valueSlab.Allocate(sizeof(TdmqValueBuffer) + n)) {
            auto* buffer = new (block) TdmqValueBuffer{n};
            if (n > 0) {
                std::memcpy(ValueBufferBytes(buffer), bytes, n);
            }
            return buffer;
        }
    }
    return ValueBufferFrom(bytes, n);
}

void TdmqCommon::FreeShortValue(TdmqValueBuffer* buffer) const
{
    if (buffer != nullptr && m_valueSlab.Holds(buffer)) {
        m_valueSlab.Free(buffer, sizeof(TdmqValueBuffer) + buffer->Length);
    } else {
        FreeValueBuffer(buffer);
    }
}

// Takes ownership of the new buffer: it is freed even if it cannot be stored. The old value is
// freed only after the new one is in place, so a failure keeps the record whole. The buffer must
// not be the one the record already holds, since that would free it.
void TdmqCommon::ReplaceReference(TdmqRecord* record, int offset, TdmqValueBuffer* buffer) const
{
    TdmqValueBuffer* replaced = ReferenceAt(record, offset);
    try {
        SetReferenceAt(record, offset, buffer);
    } catch (...) {
        FreeShortValue(buffer);
        throw;
    }
    FreeShortValue(replaced);
}

// Frees the values but leaves the reference words as they are, so the caller must clear or free
// the record right after. InitRecord does the former, FreeRecord the latter.
void TdmqCommon::FreeReferences(TdmqRecord* record) const
{
    for (const ReferenceEntry& ref : m_references) {
        const std::uint32_t word = ReferenceWord(record, ref.offset);
        if (word == 0) {
            continue;
        }
        TdmqValueBuffer* buffer;
        if (word == kSideReference) {
            std::memcpy(&buffer, SideAddressAt(record, ref.offset), sizeof buffer);
            if ((ref.flags & sfByReference) != 0) {
                FreeShortValue(buffer);
            } else {
                FreeValueBuffer(buffer);
            }
            continue;
        }
        void* block = m_valueSlab.Block(word & ~kCellReference);
        // A cell is only ever used for a buffer outside the slab, so the buffer goes to the heap
        // and the cell back to the slab.
        if ((word & kCellReference) != 0) {
            std::memcpy(&buffer, block, sizeof buffer);
            FreeValueBuffer(buffer);
            m_valueSlab.Free(block, sizeof buffer);
        } else {
            buffer = static_cast<TdmqValueBuffer*>(block);
            m_valueSlab.Free(block, sizeof(TdmqValueBuffer) + buffer->Length);
        }
    }
}

void TdmqCommon::InitRecord(TdmqRecord* record) const
{
    // Remembered up front because clearing the data area also wipes the side marks, and a heap
    // record needs them set again.
    const bool onHeap = !m_references.empty() && OnHeap(record);
    FreeReferences(record);
    record->IndexPosition = -1;
    record->StoreSlot = -1;
    record->RecordSerial = 0xFFFFFFFFu;
    record->VersionLevel = -1;
    record->PriorVersion = 0;
    record->ChangeStatus = 0;
    record->RecordFlags = 0;
    std::memset(record->DataArea(), 0, static_cast<std::size_t>(m_dataAreaSize));
    if (onHeap) {
        // Stops short of the handle word behind the side area, so a heap record keeps its place in
        // the list of heap records.
        std::memset(record->DataArea() + m_dataAreaSize, 0,
                    static_cast<std::size_t>(m_sideAreaSize));
        MarkSideReferences(record);
    }
}

void TdmqCommon::FreeRecord(TdmqRecord* record, bool freeVersions) const
{
    while (record != nullptr) {
        TdmqRecord* prior = nullptr;
        // The prior version is looked up before the block goes. Copies pass false, or lack
        // rfStoreOwned, because the chain they name belongs to the record they were copied from.
        if ((record->RecordFlags & rfStoreOwned) != 0 && freeVersions) {
            prior = PriorVersionOf(record);
        }
        FreeReferences(record);
        FreeRecordBlock(record);
        record = prior;
    }
}

TdmqRecord* TdmqCommon::OldestVersionInSlot(std::int32_t slot) const
{
    const TdmqRecord* record = SlotRecord(slot);
    return record != nullptr ? OldestVersionOf(record) : nullptr;
}

TdmqRecord* TdmqCommon::OldestVersionOf(const TdmqRecord* record) const
{
    auto* oldest = const_cast<TdmqRecord*>(record);
    while (TdmqRecord* prior = PriorVersionOf(oldest)) {
        oldest = prior;
    }
    return oldest;
}

// Drops the values this record holds itself and makes those fields null. A flag set without a
// buffer is left alone, as that value is found in the store record by OutOfLineValue.
void TdmqCommon::FreeOutOfLineValues(TdmqRecord* record) const
{
    for (const ReferenceEntry& ref : m_references) {
        if ((ref.flags & sfOutOfLine) == 0) {
            continue;
        }
        TdmqValueBuffer* buffer = ReferenceAt(record, ref.offset);
        if (buffer != nullptr) {
            SetReferenceAt(record, ref.offset, nullptr);
            FreeValueBuffer(buffer);
            record->DataArea()[ref.offset] = 0;
        }
    }
}

void TdmqCommon::CopyRecordFixedPart(const TdmqRecord* source, TdmqRecord* target) const
{
    CopyFixedPartFrom(*this, source, target);
}

void TdmqCommon::CopyFixedPartFrom(const TdmqCommon& sourceStore, const TdmqRecord* source,
                                   TdmqRecord* target) const
{
    target->IndexPosition = source->IndexPosition;
    target->StoreSlot = source->StoreSlot;
    target->RecordSerial = source->RecordSerial;
    target->ChangeStatus = source->ChangeStatus;
    target->PriorVersion = source->PriorVersion;
    target->VersionLevel = source->VersionLevel;
    // Covers field values, calculated fields and bookmark slots. The references behind them cannot
    // be copied as bytes, or two records would own the same buffer.
    std::memcpy(target->DataArea(), source->DataArea(), static_cast<std::size_t>(m_fixedPartSize));
    bool targetInSlab = false;
    bool targetChecked = false;
    for (const ReferenceEntry& ref : m_references) {
        if ((ref.flags & sfByReference) != 0) {
            // In-line values travel with the record.
            if (!targetChecked) {
                // The slab is asked only when the first short value comes up, and once per record.
                targetInSlab = m_recordSlab.Holds(target);
                targetChecked = true;
            }
            const TdmqValueBuffer* value = sourceStore.ReferenceAt(source, ref.offset);
            if (value != nullptr || ReferenceAt(target, ref.offset) != nullptr) {
                TdmqValueBuffer* copy =
                    value != nullptr
                        ? NewShortValue(targetInSlab, ValueBufferBytes(value), value->Length)
                        : nullptr;
                ReplaceReference(target, ref.offset, copy);
            }
        }
        // For an out-of-line field only the flag is copied. Set without a buffer, it means that
        // the value is to be read from the store record.
        target->DataArea()[ref.offset] = source->DataArea()[ref.offset];
    }
}

// Refreshes a buffer that may hold another record. Short values are copied, while out-of-line
// values of the former record are dropped and only the new flags taken over.
void TdmqCommon::ReadRecordInto(const TdmqRecord* source, TdmqRecord* target) const
{
    readHeaderInto(source, target);
    std::memcpy(target->DataArea(), source->DataArea(), static_cast<std::size_t>(m_fixedPartSize));
    if (m_references.empty()) {
        return;
    }
    // A buffer on the heap holds its short values on the heap, whose blocks may be refilled.
    const bool targetInSlab = m_recordSlab.Holds(target);
    for (const ReferenceEntry& ref : m_references) {
        TdmqValueBuffer* own = ReferenceAt(target, ref.offset);
        const bool byReference = (ref.flags & sfByReference) != 0;
        const TdmqValueBuffer* value = byReference ? ReferenceAt(source, ref.offset) : nullptr;
        TdmqValueBuffer* kept = nullptr;
        if (value != nullptr) {
            const std::size_t needed = sizeof(TdmqValueBuffer) + value->Length;
            // A heap block is refilled in place when its usable size, which can exceed the size
            // once asked for, is large enough. A slab value is never refilled, because its Length
            // must keep matching its block.
            if (!targetInSlab && own != nullptr && ::malloc_usable_size(own) >= needed) {
                std::memcpy(ValueBufferBytes(own), ValueBufferBytes(value), value->Length);
                own->Length = value->Length;
                kept = own;
            } else {
                kept = NewShortValue(targetInSlab, ValueBufferBytes(value), value->Length);
            }
        }
        if (own != kept) {
            try {
                // Until this succeeds the target still owns its old value, so on failure only the
                // new copy is freed.
                SetReferenceAt(target, ref.offset, kept);
            } catch (...) {
                FreeShortValue(kept);
                throw;
            }
            if (byReference) {
                FreeShortValue(own);
            } else {
                FreeValueBuffer(own);
            }
        }
        target->DataArea()[ref.offset] = source->DataArea()[ref.offset];
    }
}

// A shorter refresh for a buffer that already holds this record: the fixed part, the short values
// and any out-of-line values of its own are not touched, only the header and the out-of-line
// flags.
void TdmqCommon::ReadRecordIntoItsBuffer(const TdmqRecord* source, TdmqRecord* buffer) const
{
    readHeaderInto(source, buffer);
    for (const ReferenceEntry& ref : m_references) {
        if ((ref.flags & sfByReference) == 0) {
            buffer->DataArea()[ref.offset] = source->DataArea()[ref.offset];
        }
    }
}

TdmqRecord* TdmqCommon::CopyRecord(const TdmqRecord* source, bool withValues) const
{
    return CopyRecordFrom(*this, source, withValues);
}

TdmqRecord* TdmqCommon::CopyRecordFrom(const TdmqCommon& sourceStore, const TdmqRecord* source,
                                       bool withValues) const
{
    TdmqRecord* record = AllocateRecord();
    try {
        CopyFixedPartFrom(sourceStore, source, record);
        if (withValues) {
            DuplicateOutOfLineValuesFrom(sourceStore, source, record);
        }
    } catch (...) {
        // Versions are not followed: PriorVersion was copied from the source, whose chain must
        // survive.
        FreeRecord(record, false);
        throw;
    }
    return record;
}

void TdmqCommon::DuplicateOutOfLineValue(const TdmqRecord* source, TdmqRecord* target,
                                         const TField& field) const
{
    if (field.FieldNo() < 1 ||
        (m_fieldStorageFlags[static_cast<std::size_t>(field.FieldNo() - 1)] & sfOutOfLine) == 0) {
        return;
    }
    const int offset = FieldDataOffset(field);
    // The source must hold the value itself. A flag set without a buffer would be copied as null,
    // since the store record is not consulted here.
    const TdmqValueBuffer* value = ReferenceAt(source, offset);
    TdmqValueBuffer* copy = value != nullptr ? CopyValueBuffer(value) : nullptr;
    ReplaceReference(target, offset, copy);
    target->DataArea()[offset] = copy != nullptr ? kValueFlag : 0;
}

void TdmqCommon::DuplicateOutOfLineValues(const TdmqRecord* source, TdmqRecord* target) const
{
    DuplicateOutOfLineValuesFrom(*this, source, target);
}

void TdmqCommon::DuplicateOutOfLineValuesFrom(const TdmqCommon& sourceStore,
                                              const TdmqRecord* source, TdmqRecord* target) const
{
    for (const ReferenceEntry& ref : m_references) {
        if ((ref.flags & sfOutOfLine) == 0) {
            continue;
        }
        const TdmqValueBuffer* value = sourceStore.ReferenceAt(source, ref.offset);
        if (value != nullptr || ReferenceAt(target, ref.offset) != nullptr) {
            TdmqValueBuffer* copy = value != nullptr ? CopyValueBuffer(value) : nullptr;
            ReplaceReference(target, ref.offset, copy);
        }
        target->DataArea()[ref.offset] = value != nullptr ? kValueFlag : 0;
    }
}

// Moves out-of-line buffers to the target instead of copying them. There are three cases: a buffer
// is handed over, a null clears the target's value, and a flag without a buffer means the value
// was not touched, so the target keeps its own.
void TdmqCommon::TransferRecordData(TdmqRecord* source, TdmqRecord* target) const
{
    for (const ReferenceEntry& ref : m_references) {
        if ((ref.flags & sfOutOfLine) == 0) {
            continue;
        }
        TdmqValueBuffer* value = ReferenceAt(source, ref.offset);
        if (value != nullptr) {
            // Taken over only once the target holds it.
            TdmqValueBuffer* replaced = ReferenceAt(target, ref.offset);
            SetReferenceAt(target, ref.offset, value);
            SetReferenceAt(source, ref.offset, nullptr);
            FreeValueBuffer(replaced);
        } else if (source->DataArea()[ref.offset] == 0) {
            ReplaceReference(target, ref.offset, nullptr);
            target->DataArea()[ref.offset] = 0;
        }
    }
    // Comes last, as it also sets the target's flags. The flags of moved values are still set in
    // the source, since only their references were cleared.
    CopyRecordFixedPart(source, target);
}

// Returns false for null and leaves the buffer alone; a null buffer just asks whether there is a
// value. For blob types no bytes are copied either, only their presence is reported.
bool TdmqCommon::GetRecordFieldData(const TdmqRecord& record, const TField& field, void* buffer,
                                    TDataSet& reader) const
{
    const std::uint8_t* data = record.DataArea();
    const int offset = FieldDataOffset(field);
    if (data[offset] == 0) {
        return false;
    }
    if (!IsReference(field.FieldNo())) {
        if (buffer != nullptr) {
            copyInLineValue(buffer, data + offset + 1, field);
        }
        return true;
    }
    const std::uint8_t flags = m_fieldStorageFlags[static_cast<std::size_t>(field.FieldNo() - 1)];
    if ((flags & sfByReference) != 0) {
        if (buffer != nullptr) {
            const TdmqValueBuffer* value = ReferenceAt(&record, offset);
            // A set flag without a buffer is how SetRecordFieldData keeps an empty value.
            if (value == nullptr) {
                writeEmptyValue(field.DataType(), field.Size(), buffer);
            } else {
                std::memcpy(buffer, ValueBufferBytes(value), ValueBufferLength(value));
            }
        }
        return true;
    }
    if (buffer == nullptr || db::IsBlobType(field.DataType())) {
        return true;
    }
    const TdmqValueBuffer* value = OutOfLineValue(record, field);
    if (value == nullptr) {
        return true;
    }
    const void* bytes = ValueBufferBytes(value);
    int size = static_cast<int>(ValueBufferLength(value));
    if ((flags & sfCompressed) != 0 && m_ownerTable->OnDecompressField) {
        const void* result = bytes;
        m_ownerTable->OnDecompressField(reader, const_cast<TField&>(field), bytes, size, result);
        bytes = result;
    }
    const int capacity = field.DataSize();
    // An out-of-line value is cut at the native size and the rest is zeroed, so 5 bytes for a
    // field of 21 are followed by 16 zero bytes. The clamp also turns a negative size from the
    // handler into 0.
    const int copied = std::clamp(size, 0, capacity);
    std::memcpy(buffer, bytes, static_cast<std::size_t>(copied));
    std::memset(static_cast<std::uint8_t*>(buffer) + copied, 0,
                static_cast<std::size_t>(capacity - copied));
    return true;
}

// Gives a view of the text without copying it; the view lasts only as long as the value in the
// record. Null and empty both give an empty text, and false means that the value has to go through
// the decompress handler, so the caller must read it another way.
bool TdmqCommon::GetRecordFieldText(const TdmqRecord& record, const TField& field,
                                    std::string_view& text) const
{
    const std::uint8_t* data = record.DataArea();
    const int offset = FieldDataOffset(field);
    if (data[offset] == 0) {
        text = {};
        return true;
    }
    const auto textOf = [&text](const void* bytes, std::size_t capacity) {
        const auto* chars = static_cast<const char*>(bytes);
        text = std::string_view(chars, strnlen(chars, capacity));
        return true;
    };
    if (!IsReference(field.FieldNo())) {
        return textOf(data + offset + 1, inLineValueSize(field));
    }
    const std::uint8_t flags = m_fieldStorageFlags[static_cast<std::size_t>(field.FieldNo() - 1)];
    const TdmqValueBuffer* value =
        (flags & sfByReference) != 0 ? ReferenceAt(&record, offset) : OutOfLineValue(record, field);
    if (value == nullptr) {
        text = {};
        return true;
    }
    if ((flags & sfCompressed) != 0 && m_ownerTable->OnDecompressField) {
        return false;
    }
    std::size_t length = ValueBufferLength(value);
    if ((flags & sfByReference) == 0) {
        // An out-of-line value may be longer than the field's native size, and is cut here as
        // GetRecordFieldData does.
        length = std::min(length, static_cast<std::size_t>(field.DataSize()));
    }
    return textOf(ValueBufferBytes(value), length);
}

const TdmqValueBuffer* TdmqCommon::OutOfLineValue(const TdmqRecord& record,
                                                  const TField& field) const
{
    const int offset = FieldDataOffset(field);
    if (record.DataArea()[offset] == 0) {
        return nullptr;
    }
    // A changed buffer has its own value, which comes first. Otherwise the store record is asked,
    // and that throws if the record has meanwhile been removed or its slot reused.
    if (const TdmqValueBuffer* own = ReferenceAt(&record, offset)) {
        return own;
    }
    return ReferenceAt(&StoreRecordOf(record), offset);
}

void TdmqCommon::SetOutOfLineValue(TdmqRecord& record, const TField& field,
                                   TdmqValueBuffer* buffer) const
{
    const int offset = FieldDataOffset(field);
    // Moving pays off only for a short value on the heap that fits a slab block and belongs to a
    // slab record, which would otherwise need an extra cell to hold its address.
    if (buffer != nullptr && field.FieldNo() >= 1 &&
        (m_fieldStorageFlags[static_cast<std::size_t>(field.FieldNo() - 1)] & sfByReference) != 0 &&
        sizeof(TdmqValueBuffer) + buffer->Length <= TdmqStoreSlab::kLargestBlock &&
        m_recordSlab.Holds(&record) && !m_valueSlab.Holds(buffer)) {
        // A short value from the heap joins the record's other short values in the slab.
        try {
            TdmqValueBuffer* moved = NewShortValue(true, ValueBufferBytes(buffer), buffer->Length);
            FreeValueBuffer(buffer);
            buffer = moved;
        } catch (const std::bad_alloc&) {
            // It stays on the heap.
        }
    }
    ReplaceReference(&record, offset, buffer);
    record.DataArea()[offset] = buffer != nullptr ? kValueFlag : 0;
}

// Stores a text with its terminator directly, without going through a native buffer. For "abc" the
// value has 4 bytes.
void TdmqCommon::SetShortText(TdmqRecord& record, int offset, std::string_view text) const
{
    const auto n = static_cast<std::uint32_t>(text.size() + 1);
    void* block = nullptr;
    if (m_recordSlab.Holds(&record)) {
        try {
            block = m_valueSlab.Allocate(sizeof(TdmqValueBuffer) + n);
        } catch (const std::bad_alloc&) {
            // It goes to the heap.
        }
    }
    TdmqValueBuffer* buffer = block != nullptr ? new (block) TdmqValueBuffer{n} : NewValueBuffer(n);
    std::memcpy(ValueBufferBytes(buffer), text.data(), text.size());
    ValueBufferBytes(buffer)[text.size()] = 0;
    if (block != nullptr) {
        // The reference of a record of the record slab is its handle alone.
        const std::uint32_t handle = m_valueSlab.HandleOf(block);
        // Written straight into the reference word, without releasing what it named before, so the
        // field of a slab record must not hold a value yet.
        std::memcpy(record.DataArea() + offset + 1, &handle, sizeof handle);
    } else {
        ReplaceReference(&record, offset, buffer);
    }
    record.DataArea()[offset] = kValueFlag;
}

// Null clears the flag, while an empty short value sets the flag and keeps no buffer, so the two
// stay distinct without costing a block.
void TdmqCommon::SetRecordFieldData(TdmqRecord& record, const TField& field, const void* value,
                                    TDataSet& writer) const
{
    std::uint8_t* data = record.DataArea();
    const int offset = FieldDataOffset(field);
    if (!IsReference(field.FieldNo())) {
        data[offset] = value != nullptr ? kValueFlag : 0;
        if (value != nullptr) {
            copyInLineValue(data + offset + 1, value, field);
        } else {
            // The bytes of a null are zeroed, so that no remains of the former value stay in the
            // record.
            std::memset(data + offset + 1, 0, inLineValueSize(field));
        }
        return;
    }
    const std::uint8_t flags = m_fieldStorageFlags[static_cast<std::size_t>(field.FieldNo() - 1)];
    if (value == nullptr) {
        SetOutOfLineValue(record, field, nullptr);
        return;
    }
    const TFieldType type = field.DataType();
    if ((flags & sfByReference) != 0 && isEmptyValue(type, value)) {
        SetOutOfLineValue(record, field, nullptr);
        // SetOutOfLineValue has just cleared the flag for the missing buffer, so it has to be set
        // again afterwards.
        data[offset] = kValueFlag;
        return;
    }
    TdmqValueBuffer* buffer;
    if ((flags & (sfOutOfLine | sfCompressed)) == (sfOutOfLine | sfCompressed)) {
        int size = FieldDataSize(type, field.Size());
        const void* result = value;
        // The handler may put its own bytes and size in place of the value. Without a handler the
        // value is stored as it is, trimmed to its used length.
        if (m_ownerTable->OnCompressField) {
            m_ownerTable->OnCompressField(writer, const_cast<TField&>(field), value, size, result);
        } else {
            size = static_cast<int>(storedSize(type, field.Size(), value));
        }
        buffer = ValueBufferFrom(result, static_cast<std::uint32_t>(std::max(size, 0)));
    } else {
        const std::uint32_t size = storedSize(type, field.Size(), value);
        buffer = (flags & sfByReference) != 0
                     ? NewShortValue(m_recordSlab.Holds(&record), value, size)
                     : ValueBufferFrom(value, size);
        // A text cut at its capacity still ends with its terminator.
        if (IsNarrowTextType(type) && size > 0) {
            ValueBufferBytes(buffer)[size - 1] = 0;
        }
    }
    ReplaceReference(&record, offset, buffer);
    data[offset] = kValueFlag;
}

// Marks an in-line field as not null when its bytes have already been written into the record.
// Fields kept by reference are left alone, as their presence is set along with their buffer.
void TdmqCommon::KeepInLineBytes(TdmqRecord& record, const TField& field) const
{
    if (!IsReference(field.FieldNo())) {
        record.DataArea()[FieldDataOffset(field)] = kValueFlag;
    }
}

// Gives the record a slot and a serial and hands it over to the store. It must come from
// AllocateRecord, since the slot list keeps handles and a work buffer has none.
void TdmqCommon::AppendRecord(TdmqRecord* record)
{
    Guard guard(*this);
    // Refused before the record is stored: a stored record that reaches no index would be a
    // phantom that a retried post duplicates.
    if (m_nextRecordSerial > kMaxRecordSerial) {
        throw EMemTableFatalError(SBookmarkCounter);
    }
    // Tells TakeBackRecord whether to return the slot to the free ones or to shorten the list.
    m_lastSlotReused = !m_freeSlots.empty();
    if (m_lastSlotReused) {
        const std::int32_t slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        record->StoreSlot = slot;
        m_slotList[static_cast<std::size_t>(slot)] = RecordHandle(record);
    } else {
        m_slotList.push_back(RecordHandle(record));
        record->StoreSlot = static_cast<std::int32_t>(m_slotList.size() - 1);
    }
    record->RecordSerial = m_nextRecordSerial++;
    // From here on FreeRecord may follow the record's prior versions.
    record->RecordFlags |= rfStoreOwned;
    if (m_enableVersioning) {
        record->ChangeStatus = 2;
    }
}

// Undoes the latest AppendRecord and nothing older, because m_lastSlotReused describes only that
// one. The record itself is not freed.
void TdmqCommon::TakeBackRecord(TdmqRecord* record)
{
    Guard guard(*this);
    const std::int32_t slot = record->StoreSlot;
    if (SlotRecord(slot) != record) {
        return;
    }
    if (m_lastSlotReused) {
        m_freeSlots.push_back(slot);
        m_slotList[static_cast<std::size_t>(slot)] = 0;
    } else {
        m_slotList.pop_back();
    }
    // The serial is given back only if it was the last one drawn: with serial 7 the next must be
    // 8, and becomes 7 again.
    if (record->RecordSerial + 1 == m_nextRecordSerial) {
        --m_nextRecordSerial;
    }
    record->StoreSlot = -1;
    record->RecordSerial = 0xFFFFFFFFu;
}

void TdmqCommon::RemoveRecord(TdmqRecord* record)
{
    Guard guard(*this);
    const std::int32_t slot = record->StoreSlot;
    // A record that no longer has its slot is passed over, so a second removal cannot put the same
    // slot among the free ones twice.
    if (SlotRecord(slot) != record) {
        return;
    }
    // Comes before the slot is cleared: if the list cannot grow, the record is still in the store.
    m_freeSlots.push_back(slot);
    m_slotList[static_cast<std::size_t>(slot)] = 0;
}

void TdmqCommon::DeleteAndFreeRecord(TdmqRecord* record)
{
    if (record == nullptr) {
        return;
    }
    RemoveRecord(record);
    FreeRecord(record, true);
}

// Frees all stored records with their versions. It takes no lock itself, so a caller that shares
// the store must hold it, as EmptyTables does.
void TdmqCommon::ClearStore()
{
    for (const std::uint32_t handle : m_slotList) {
        FreeRecord(RecordOf(handle), true);
    }
    m_slotList.clear();
    m_freeSlots.clear();
    // No record left: the chunks go back, free blocks and all.
    if (m_recordSlab.LiveBlocks() == 0 && m_valueSlab.LiveBlocks() == 0) {
        m_recordSlab.Release();
        m_valueSlab.Release();
    }
    // Equal counts mean that every heap place is free, so no handle into the list is left.
    if (m_freeHeapHandles.size() == m_heapRecords.size()) {
        m_heapRecords = {};
        m_freeHeapHandles = {};
    }
    // Serials restart at 0, so a slot and serial kept from before could match a new record. The
    // data generation drawn next always differs from the last one.
    m_nextRecordSerial = 0;
    DrawDataGeneration();
}

int TdmqCommon::SlotCount()
{
    Guard guard(*this);
    return static_cast<int>(m_slotList.size());
}

TdmqRecord& TdmqCommon::StoreRecordOf(std::int32_t slot, std::uint32_t serial) const
{
    TdmqRecord* record = SlotRecord(slot);
    // The slot alone is not enough, as slots are reused. If a buffer names slot 5 with serial 40
    // and the slot now holds serial 93, its record is gone and this throws.
    if (record == nullptr || record->RecordSerial != serial) {
        throw EMemTableInvalidRecord();
    }
    return *record;
}

TdmqRecord& TdmqCommon::StoreRecordOf(const TdmqRecord& buffer) const
{
    return StoreRecordOf(buffer.StoreSlot, buffer.RecordSerial);
}

// Returns the native bytes of a value the caller knows to be set. The pointer leads into the
// record, the store record, a constant or scratch, so scratch must outlive its use and not be
// shared between the two sides of a comparison.
const void* TdmqCommon::CompareValue(const TdmqRecord& record, const TdmqFieldList::Entry& entry,
                                     std::vector<std::uint8_t>& scratch) const
{
    const int offset = EntryDataOffset(entry);
    const int fieldNo = EntryFieldNo(entry);
    const std::uint8_t* flagByte = record.DataArea() + offset;
    if (!IsReference(fieldNo)) {
        return flagByte + 1;
    }
    const std::uint8_t flags = m_fieldStorageFlags[static_cast<std::size_t>(fieldNo - 1)];
    const TdmqValueBuffer* value = ReferenceAt(&record, offset);
    // Only an out-of-line value can be missing from a buffer and present in the store; for a short
    // one a missing buffer means empty.
    if (value == nullptr && (flags & sfOutOfLine) != 0) {
        value = ReferenceAt(&StoreRecordOf(record), offset);
    }
    if (value == nullptr) {
        return kEmptyValue;
    }
    const void* bytes = ValueBufferBytes(value);
    if ((flags & (sfOutOfLine | sfCompressed)) != (sfOutOfLine | sfCompressed) ||
        !m_ownerTable->OnDecompressField) {
        return bytes;
    }
    int size = static_cast<int>(ValueBufferLength(value));
    const void* result = bytes;
    m_ownerTable->OnDecompressField(*m_ownerTable, *entry.Field, bytes, size, result);
    // The handler's bytes last until its next call and need not be terminated: compare a
    // zero-padded copy of the native size.
    const int capacity = FieldDataSize(entry.Field->DataType(), entry.Field->Size());
    const int copied = std::clamp(size, 0, capacity);
    // The extra byte keeps a text that fills the whole capacity terminated.
    scratch.assign(static_cast<std::size_t>(capacity) + 1, 0);
    std::memcpy(scratch.data(), result, static_cast<std::size_t>(copied));
    return scratch.data();
}

// Compares a key with a record field by field. Mode 0 gives the order and stops at the first
// difference, while modes 1 and 2 test each field on its own and stop only at a negative or a
// positive result. If a lower key compares as negative, key (5, 5) against record (3, 9) gives a
// positive result in mode 0, but a negative one in mode 1, from the second field.
int TdmqCommon::CompareRecordFields(const TdmqFieldList& list, int maxFields,
                                    const TdmqRecord* keyRecord, const TdmqRecord* record,
                                    bool ignoreNullKeys, bool partialKey, int mode) const
{
    if (keyRecord == nullptr || record == nullptr) {
        return 0;
    }
    int n = list.Count();
    if (maxFields > 0 && maxFields < n) {
        n = maxFields;
    }
    int result = 0;
    bool fullCompare = true;
    for (int i = 0; i < n; ++i) {
        const TdmqFieldList::Entry& entry = list[i];
        TdmqifoOptions options = entry.FieldOptions;
        // Modes 1 and 2 look at the sign as the order of the values, so a descending field must
        // not turn it round.
        if (mode != 0) {
            options &= static_cast<TdmqifoOptions>(~mtifoDescending);
        }
        if (partialKey) {
            options |= mtifoPartial;
        }
        const int offset = EntryDataOffset(entry);
        const bool keySet = keyRecord->DataArea()[offset] != 0;
        const bool recordSet = record->DataArea()[offset] != 0;
        if (!keySet && (ignoreNullKeys || (options & mtifoIgnoreNull) != 0)) {
            continue;
        }
        if (keySet && recordSet) {
            std::vector<std::uint8_t> keyScratch;
            std::vector<std::uint8_t> valueScratch;
            const void* keyValue = CompareValue(*keyRecord, entry, keyScratch);
            const void* value = CompareValue(*record, entry, valueScratch);
            if (m_ownerTable->OnCompareFields) {
                // Reset for every field, so a handler that sets no result counts as equal.
                result = 0;
#if DMQ_OLDER_GENERATION
                m_ownerTable->OnCompareFields(*m_ownerTable, keyValue, value,
                                              entry.Field->DataType(), options, fullCompare,
                                              result);
#else
                m_ownerTable->OnCompareFields(*m_ownerTable, *entry.Field, keyValue, value,
                                              entry.Field->DataType(), options, fullCompare,
                                              result);
#endif
            } else {
                result = CompareFieldValues(keyValue, value, entry.Field->DataType(), m_localeID,
                                            options, fullCompare);
            }
        } else {
            // Two nulls are equal, and a null comes before any value: a null key gives -1 and a
            // null in the record gives 1. The sign is turned below for a descending field.
            result = keySet == recordSet ? 0 : (recordSet ? -1 : 1);
            // The older generation sorts nulls first in both directions.
            if (!kOlderGeneration && (options & mtifoDescending) != 0) {
                result = -result;
            }
        }
        if (mode == 0) {
            if (result != 0) {
                return result;
            }
            // A comparison that reports less than a full match ends the key here: the fields after
            // it are not looked at and the record counts as matching.
            if (!fullCompare) {
                return 0;
            }
        } else if (mode == 1 && result < 0) {
            return result;
        } else if (mode == 2 && result > 0) {
            return result;
        }
    }
    // In modes 1 and 2 this is the result of the last field compared, either 0 or of the sign that
    // did not stop the loop.
    return result;
}

std::uint32_t TdmqCommon::LocaleID()
{
    Guard guard(*this);
    return m_localeID;
}

void TdmqCommon::SetLocaleID(std::uint32_t value)
{
    Guard guard(*this);
    m_localeID = value;
    // The sort part takes bits 16 to 19, the sublanguage bits 10 to 15 and the language bits 0 to
    // 7. For 0x10409 that gives 1, 1 and 9.
    m_sortID = static_cast<std::int32_t>((value >> 16) & 15);
    m_languageID = static_cast<std::int32_t>(value & 255);
    m_subLanguageID = static_cast<std::int32_t>((value >> 10) & 63);
}

// Rebuilds the locale from its parts; the setters call it with the lock held. Parts 1, 1 and 9
// give 0x10409 again. The mask keeps a sublanguage above 63 from spilling into the sort bits.
void TdmqCommon::ComposeLocaleID()
{
    const auto sortID = static_cast<std::uint32_t>(m_sortID);
    const auto subLanguageID = static_cast<std::uint32_t>(m_subLanguageID);
    const auto languageID = static_cast<std::uint32_t>(m_languageID);
    m_localeID = (sortID << 16) | (((subLanguageID << 10) | languageID) & 65535);
}

std::int32_t TdmqCommon::LanguageID()
{
    Guard guard(*this);
    return m_languageID;
}

void TdmqCommon::SetLanguageID(std::int32_t value)
{
    Guard guard(*this);
    m_languageID = value;
    ComposeLocaleID();
}

std::int32_t TdmqCommon::SubLanguageID()
{
    Guard guard(*this);
    return m_subLanguageID;
}

void TdmqCommon::SetSubLanguageID(std::int32_t value)
{
    Guard guard(*this);
    m_subLanguageID = value;
    ComposeLocaleID();
}

std::int32_t TdmqCommon::SortID()
{
    Guard guard(*this);
    return m_sortID;
}

void TdmqCommon::SetSortID(std::int32_t value)
{
    Guard guard(*this);
    m_sortID = value;
    ComposeLocaleID();
}

// The offsets and flags of the present layout stay as they are until ComputeRecordLayout runs
// again.
void TdmqCommon::SetPerformance(TdmqPerformance value)
{
    Guard guard(*this);
    m_performance = value;
}

void TdmqCommon::SetVersioningMode(TdmqVersioningMode value)
{
    Guard guard(*this);
    m_versioningMode = value;
}

void TdmqCommon::SetEnableVersioning(bool value)
{
    Guard guard(*this);
    m_enableVersioning = value;
}

void TdmqCommon::SetAutoIncMinValue(std::int32_t value)
{
    Guard guard(*this);
    m_autoIncMinValue = value;
    // Lifts the running maximum to just below the new minimum but never lowers it: for a minimum
    // of 100, 20 becomes 99 and 150 stays. The subtraction cannot overflow, since it is reached
    // only if some smaller number exists.
    if (m_autoIncRunningMax < value) {
        m_autoIncRunningMax = value - 1;
    }
}

void TdmqCommon::SetAutoIncRunningMax(std::int32_t value)
{
    Guard guard(*this);
    m_autoIncRunningMax = value;
}

std::uint32_t TdmqCommon::DrawDataGeneration()
{
    std::uniform_int_distribution<std::uint32_t> draw(0, 2147483648u);
    std::uint32_t generation;
    // Draws until the number differs from the current one, so two successive generations can never
    // look the same.
    do {
        generation = draw(m_random);
    } while (generation == m_dataGeneration);
    m_dataGeneration = generation;
    return generation;
}

std::int32_t TdmqCommon::StoreTransactionLevel()
{
    Guard guard(*this);
    return m_storeTransactionLevel;
}

int TdmqCommon::AttachMaxCount()
{
    Guard guard(*this);
    return m_attachMaxCount;
}

void TdmqCommon::SetAttachMaxCount(int value)
{
    if (value == m_attachMaxCount) {
        return;
    }
    if (value < 1) {
        throw platform::ERangeError(SInvalidArgument);
    }
    // The count decides the size of the bookmark area and so the layout of every record, which
    // must not change under an open table.
    if (IsAnyTableActive()) {
        throw EMemTableError(STableMustBeClosed);
    }
    Guard guard(*this);
    // A table left beyond the new count would use a bookmark slot its records lack.
    for (std::size_t i = static_cast<std::size_t>(value); i < m_attachList.size(); ++i) {
        if (m_attachList[i] != nullptr) {
            throw EMemTableError(SChildrenAttached);
        }
    }
    // Added places start empty, for AttachTable to fill.
    m_attachList.resize(static_cast<std::size_t>(value), nullptr);
    m_attachMaxCount = value;
}

void TdmqCommon::AttachTable(TdmqStoreTable* table)
{
    Guard guard(*this);
    // An empty place is taken first, since its bookmark slot already exists and open tables are
    // not disturbed: with the second of three places empty, the table gets slot 1. A new place
    // would enlarge the records, so it is refused while any table is active.
    const auto free = std::find(m_attachList.begin(), m_attachList.end(), nullptr);
    if (free == m_attachList.end()) {
        if (IsAnyTableActive()) {
            throw EMemTableError(STableMustBeClosed);
        }
        m_attachList.push_back(table);
        table->m_attachSlot = static_cast<int>(m_attachList.size() - 1);
        m_attachMaxCount = static_cast<int>(m_attachList.size());
        return;
    }
    *free = table;
    table->m_attachSlot = static_cast<int>(free - m_attachList.begin());
}

void TdmqCommon::DetachTable(TdmqStoreTable* table)
{
    Guard guard(*this);
    // The place is emptied, not removed, because the other tables know their own places by number.
    std::replace(m_attachList.begin(), m_attachList.end(), table,
                 static_cast<TdmqStoreTable*>(nullptr));
}

bool TdmqCommon::IsAnyTableActive()
{
    Guard guard(*this);
    return std::any_of(m_attachList.begin(), m_attachList.end(),
                       [](TdmqStoreTable* table) { return table != nullptr && table->Active(); });
}

TdmqStoreTable* TdmqCommon::AttachedTable(int position) const
{
    if (position < 0 || static_cast<std::size_t>(position) >= m_attachList.size()) {
        return nullptr;
    }
    return m_attachList[static_cast<std::size_t>(position)];
}

// Takes a snapshot of the open tables, so that a table opened or closed during a loop does not
// upset it. Room is made for the whole attach list, the most that can be open, and the heap is
// used only when the small array is too short.
TdmqCommon::OpenTableList::OpenTableList(const std::vector<TdmqStoreTable*>& attachList)
{
    if (attachList.size() > std::size(m_small)) {
        m_large.resize(attachList.size());
        m_tables = m_large.data();
    }
    for (TdmqStoreTable* table : attachList) {
        if (table != nullptr && table->Active()) {
            m_tables[m_count++] = table;
        }
    }
}

void TdmqCommon::CloseTables(TdmqStoreTable* except)
{
    Guard guard(*this);
    // Goes through a copy, so that a change of the attach list during Close does not disturb the
    // loop. The tables close in the reverse order of their places.
    const std::vector<TdmqStoreTable*> tables = m_attachList;
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        if (*it != nullptr && *it != except) {
            (*it)->Close();
        }
    }
}

void TdmqCommon::RefreshTables(TdmqStoreTable* except)
{
    Guard guard(*this);
    for (TdmqStoreTable* table : OpenTables()) {
        // Only tables that are browsing are refreshed, so one in the middle of an edit keeps its
        // state.
        if (table != except && table->State() == dsBrowse) {
            table->Refresh();
        }
    }
}

void TdmqCommon::EmptyTables()
{
    Guard guard(*this);
    // The views are cleared first, because ClearStore then frees the records they show.
    for (TdmqStoreTable* table : OpenTables()) {
        table->ClearTableView();
    }
    ClearStore();
}

void TdmqCommon::RefreshAllIndexes()
{
    Guard guard(*this);
    for (TdmqStoreTable* table : OpenTables()) {
        table->RefreshIndexesAll();
    }
}

void TdmqCommon::MarkAllIndexesUnsorted()
{
    Guard guard(*this);
    for (TdmqStoreTable* table : OpenTables()) {
        table->MarkIndexesUnsorted();
    }
}

void TdmqCommon::SyncAllIndexes()
{
    Guard guard(*this);
    for (TdmqStoreTable* table : OpenTables()) {
        table->SyncIndexesWithDefs();
    }
}

// Passes one change of a record to every open table, so that all their indexes follow it or none
// does. While m_journalling is set the index steps are collected in m_indexChanges, and if a table
// throws they are undone and the exception goes on to the caller.
void TdmqCommon::BroadcastChange(TdmqStoreTable* sender, int kind, int position,
                                 TdmqRecord* newValues, TdmqRecord* storeRecord)
{
    Guard guard(*this);
    // After a success the steps are left in the list, so it is emptied before new ones are
    // collected.
    m_indexChanges.clear();
    m_journalling = true;
    try {
        for (TdmqStoreTable* table : OpenTables()) {
            // The position is valid only in the sender's view; every other table gets -1 and has
            // to find the record itself.
            table->ReflectChange(kind, table == sender ? position : -1, newValues, storeRecord);
        }
    } catch (...) {
        m_journalling = false;
        // Back to the entries every index held before, last step first.
        for (auto it = m_indexChanges.rbegin(); it != m_indexChanges.rend(); ++it) {
            TdmqIndex& index = *it->Index;
            if (it->InsertedAt == kIndexRebuilt) {
                // After a rebuild the position of the entry is unknown, so the whole index is
                // searched. Going from the end keeps the entries still to be visited in place when
                // one is deleted.
                for (int i = index.Count() - 1; i >= 0; --i) {
                    if (index.Entry(i) == it->Record) {
                        index.DeleteEntry(i);
                    }
                }
                index.MarkStale();
            } else if (it->InsertedAt >= 0 && it->InsertedAt < index.Count() &&
                       index.Entry(it->InsertedAt) == it->Record) {
                index.DeleteEntry(it->InsertedAt);
            }
            // Put back only after the inserted entry is gone, because the position dates from
            // before the insertion. An entry moved from 2 to 7 is deleted at 7 and then inserted
            // at 2.
            if (it->RemovedAt >= 0 && it->RemovedAt <= index.Count()) {
                index.InsertEntry(it->RemovedAt, it->Record);
            }
        }
        m_indexChanges.clear();
        throw;
    }
    m_journalling = false;
}

} // namespace DMQ_NAMESPACE
