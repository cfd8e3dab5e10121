#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dmqMemTable.h"
#include "platform/Memory.h"
#include "platform/ProcessFence.h"
#include "platform/Sanitizers.h"
#include "platform/ThreadTag.h"

#if defined(VORTIL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

// The record store and the indexes behind dmqMemTable.h: the engine's own parts, which its
// files, its tests and its benchmarks use; the program uses the table alone.
namespace DMQ_NAMESPACE {

// A re-entrant lock whose re-entry by its holder costs no atomic operation: the store's
// operations nest (a post reads and writes fields, each of which takes the lock again), and
// most run on one thread. That thread, the one that made the lock, takes it free of locked
// instructions where the system has a process-wide fence: it marks itself in and checks that no
// other thread has marked the lock as shared. Another thread takes a mutex, marks the lock as
// shared, makes the favoured thread pass a full barrier and waits for it to be out; the mark
// stays, so that the other threads' next turns cost the mutex alone, until the favoured thread
// next holds the lock through the mutex and clears it.
class TdmqStoreLock
{
public:
    TdmqStoreLock()
    {
        if (platform::ProcessFenceAvailable()) {
            m_favoured = platform::CurrentThreadTag();
        }
    }
    // The favoured thread's ways are here, to be inlined; the others are in the store's source.
    void lock()
    {
        const std::uintptr_t self = platform::CurrentThreadTag();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        if (self == m_favoured) {
            m_favouredIn.store(kIn, std::memory_order_relaxed);
            platform::LightFence();
            if (m_shared.load(std::memory_order_acquire) == 0) {
                Enter(self, true);
                return;
            }
        }
        LockShared(self);
    }
    void unlock()
    {
        if (--m_depth > 0) {
            return;
        }
        m_owner.store(kNoThread, std::memory_order_relaxed);
        if (m_heldAsFavoured) {
            m_favouredIn.store(kOut, std::memory_order_release);
            // Ordered after the store above by the other side's heavy fence: a thread that has
            // marked the lock as shared and found this one in is seen here.
            if (m_shared.load(std::memory_order_relaxed) != 0) {
                WakeWaiter();
            }
            return;
        }
        UnlockShared();
    }

private:
    static constexpr std::uintptr_t kNoThread = 0;
    static constexpr int kOut = 0;
    static constexpr int kIn = 1;
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kWaited = 2;

    void Enter(std::uintptr_t self, bool asFavoured)
    {
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
        m_heldAsFavoured = asFavoured;
    }
    // Through the mutex: another thread, or the favoured one that met another.
    [[gnu::cold]] void LockShared(std::uintptr_t self);
    [[gnu::cold]] void UnlockShared();
    [[gnu::cold]] void WakeWaiter();
    void LockMutex();
    void UnlockMutex();

    // None where the system has no process-wide fence: then every thread takes the mutex.
    std::uintptr_t m_favoured = kNoThread;
    std::atomic<int> m_favouredIn{kOut};
    // Written under the mutex only; the favoured thread reads it on its way in.
    std::atomic<int> m_shared{0};
    // Held by the threads other than the favoured one, and by the favoured one on a shared lock.
    std::atomic<int> m_mutex{kFree};
    // Only the holder stores its own tag here, so another thread never reads its tag.
    std::atomic<std::uintptr_t> m_owner{kNoThread};
    int m_depth = 0;
    bool m_heldAsFavoured = false;
};

// A record, in the store or as a cursor buffer: this header, then the data area, in one
// allocation of TdmqCommon::RecordAllocSize bytes.
struct alignas(8) TdmqRecord
{
    std::int32_t IndexPosition;
    std::int32_t StoreSlot;
    std::uint32_t RecordSerial;
    std::uint8_t RecordFlags;
    // 0 unchanged, 1 modified, 2 inserted, 3 deleted.
    std::uint8_t ChangeStatus;
    std::int32_t VersionLevel;
    // The previous version by its record handle in the store (TdmqCommon::PriorVersionOf);
    // 0 for none.
    std::uint32_t PriorVersion;

    std::uint8_t* DataArea() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    const std::uint8_t* DataArea() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};
static_assert(sizeof(TdmqRecord) == 24, "the data area starts 8-aligned after 24 bytes");

inline constexpr std::uint8_t rfStoreOwned = 1 << 0;

// Per field-definition entry: bit 0 out of line, bit 1 compressed; bit 2 (ours, never set by
// OnSetupField) an in-line value of variable length kept by reference in the record.
inline constexpr std::uint8_t sfOutOfLine = 1 << 0;
inline constexpr std::uint8_t sfCompressed = 1 << 1;
inline constexpr std::uint8_t sfByReference = 1 << 2;

// The flag byte of a field that holds a value (0: null).
inline constexpr std::uint8_t kValueFlag = 2;

// Kinds of BroadcastChange.
inline constexpr int kChangeInsert = 0;
inline constexpr int kChangeEdit = 1;
inline constexpr int kChangeDelete = 2;

// Largest serial a stored record may receive; the store refuses to go past it.
inline constexpr std::uint32_t kMaxRecordSerial = 2147483598;

// One step a broadcast took in an index, so that a change that fails part way can be taken back:
// the record left position RemovedAt and entered position InsertedAt (-1: no such step; an
// InsertedAt of kIndexRebuilt: the index was rebuilt with the record somewhere in it).
struct TdmqIndexChange
{
    TdmqIndex* Index;
    TdmqRecord* Record;
    int RemovedAt;
    int InsertedAt;
};
inline constexpr int kIndexRebuilt = -2;

// Blocks of one size class after another, cut from chunks that the slab owns and frees with
// it: a store keeps its records and their short values here, without the heap's overhead per
// block. A freed block goes onto the free list of its size, linked through the block itself so
// that freeing takes no memory, and the next block of that size is the last one freed. Blocks
// above kLargestBlock are not served (the caller takes the heap). A live block is also named by
// a 32-bit handle (its chunk's number and its place in the chunk), which a record keeps in place
// of an address. Under AddressSanitizer free blocks and the room between blocks are poisoned.
class TdmqStoreSlab
{
public:
    static constexpr std::size_t kLargestBlock = 4096;
    // Blocks start at multiples of alignment, a power of two.
    explicit TdmqStoreSlab(std::size_t alignment);
    TdmqStoreSlab(const TdmqStoreSlab&) = delete;
    TdmqStoreSlab& operator=(const TdmqStoreSlab&) = delete;
    ~TdmqStoreSlab() { Release(); }

    // size bytes of undefined contents; none when size is above kLargestBlock or the handles
    // are spent.
    void* Allocate(std::size_t size)
    {
        // Mostly the next block of the newest chunk, when no freed block of the size waits.
        const std::size_t bytes = BlockSize(size);
        const std::size_t sizeClass = bytes >> m_alignmentShift;
        if (size <= kLargestBlock && sizeClass < m_freeLists.size() &&
            m_freeLists[sizeClass] == nullptr &&
            static_cast<std::size_t>(m_end - m_next) >= bytes) {
            void* block = m_next;
            m_next += bytes;
#if defined(VORTIL_ADDRESS_SANITIZER)
            __asan_unpoison_memory_region(block, size);
#endif
            ++m_liveBlocks;
            return block;
        }
        return AllocateSlowly(size);
    }
    // Requires: block came from Allocate(size) of this slab and is live.
    void Free(void* block, std::size_t size);
    // address lies in a chunk of this slab.
    bool Holds(const void* address) const
    {
        const auto* p = static_cast<const std::uint8_t*>(address);
        return p >= m_low && p < m_high && ((p >= m_current && p < m_end) || FindChunk(p));
    }
    // The handle of a block of this slab (above 0, below 2^31); 0 for an address the slab does
    // not hold.
    std::uint32_t HandleOf(const void* block) const
    {
        const auto* p = static_cast<const std::uint8_t*>(block);
        if (p >= m_current && p < m_end) {
            return m_currentHandle +
                   static_cast<std::uint32_t>((p - m_current) >> m_alignmentShift);
        }
        return HandleInOlderChunk(p);
    }
    // Requires: handle came from HandleOf of a live block.
    void* Block(std::uint32_t handle) const
    {
        return m_chunkBases[(handle >> m_unitBits) - 1] +
               (static_cast<std::size_t>(handle & m_unitMask) << m_alignmentShift);
    }
    std::size_t LiveBlocks() const
    {
        return m_liveBlocks;
    }
    // The chunks cut from now on are of bytes at least, up to the largest chunk size, so that a
    // slab about to take that many skips the small chunks it would grow through.
    void ExpectBytes(std::size_t bytes);
    // Frees every chunk; a block still live is gone with it.
    void Release();
    // Every chunk of other, with its live and free blocks, becomes this slab's; other is left
    // empty. The handles of other's blocks grow by TakeOverShift. Requires: both have the same
    // alignment, and ReserveTakeOver(other) came first and nothing changed either slab since.
    // ReserveTakeOver raises std::bad_alloc, changing nothing, when the handles would not do.
    void ReserveTakeOver(const TdmqStoreSlab& other);
    std::uint32_t TakeOverShift() const
    {
        return static_cast<std::uint32_t>(m_chunkBases.size()) << m_unitBits;
    }
    void TakeOver(TdmqStoreSlab& other) noexcept;

private:
    struct Chunk
    {
        std::uint8_t* Begin;
        std::uint8_t* End;
        // The handle of Begin.
        std::uint32_t FirstHandle;
    };
#if defined(VORTIL_ADDRESS_SANITIZER)
    // Room left poisoned after every block, so that an overrun into the next one is caught.
    static constexpr std::size_t kRedZone = 16;
#else
    static constexpr std::size_t kRedZone = 0;
#endif
    std::size_t BlockSize(std::size_t size) const
    {
        return (std::max(size, sizeof(void*)) + kRedZone + m_alignment - 1) & ~(m_alignment - 1);
    }
    void* AllocateSlowly(std::size_t size);
    const Chunk* FindChunk(const std::uint8_t* p) const;
    std::uint32_t HandleInOlderChunk(const std::uint8_t* p) const;
    bool AddChunk(std::size_t minimum);

    std::size_t m_alignment;
    int m_alignmentShift;
    // A handle: the chunk's number (from 1) above m_unitBits bits of offset in alignment units.
    int m_unitBits;
    std::uint32_t m_unitMask;
    std::size_t m_maxChunks;
    // Sorted by Begin; m_low and m_high bound them all.
    std::vector<Chunk> m_chunks;
    // The chunk FindChunk last found: neighbouring blocks are mostly freed one after another.
    mutable std::size_t m_lastFound = 0;
    // By number - 1.
    std::vector<std::uint8_t*> m_chunkBases;
    const std::uint8_t* m_low = nullptr;
    const std::uint8_t* m_high = nullptr;
    // The chunk blocks are cut from: from m_current, up to m_next in use, up to m_end free.
    std::uint8_t* m_current = nullptr;
    std::uint8_t* m_next = nullptr;
    std::uint8_t* m_end = nullptr;
    // The handle of m_current: most blocks named are the newest ones.
    std::uint32_t m_currentHandle = 0;
    std::size_t m_nextChunkSize = 0;
    // Of ExpectBytes.
    std::size_t m_leastChunkSize = 0;
    // The last freed block of each size in units of the alignment; none for an empty list.
    std::vector<void*> m_freeLists;
    std::size_t m_liveBlocks = 0;
};

// The record store of a table and of the tables attached to it: record layout, slots and
// serial numbers, auto-increment counters, locale, attach list and broadcasts, all behind one
// re-entrant lock (none when Standalone).
//
// A record kept across calls is named by slot and serial (and, for bookmarks, DataGeneration),
// never by a pointer: StoreRecordOf resolves it and refuses a slot that is empty or now holds
// another record.
class TdmqCommon
{
public:
    // ownerTable: whose field definitions, fields and events the layout and comparisons use.
    explicit TdmqCommon(TdmqStoreTable* ownerTable);
    TdmqCommon(const TdmqCommon&) = delete;
    TdmqCommon& operator=(const TdmqCommon&) = delete;
    // Closes every table still attached and hands it StoreReleased; frees the records left.
    ~TdmqCommon();

    TdmqStoreTable* OwnerTable() const { return m_ownerTable; }

    // The lock. LockStore and UnlockStore do nothing when Standalone.
    void LockStore();
    void UnlockStore();
    class Guard
    {
    public:
        explicit Guard(TdmqCommon& store) : m_store(store), m_locked(!store.m_standalone)
        {
            if (m_locked) {
                m_store.m_storeLock.lock();
            }
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard()
        {
            if (m_locked) {
                m_store.m_storeLock.unlock();
            }
        }

    private:
        TdmqCommon& m_store;
        bool m_locked;
    };
    bool Standalone() const { return m_standalone; }
    // Raises "Children are attached to this table." when the attach list has more than one
    // position.
    void SetStandalone(bool value);
    // Data events of every table of the store are muted (LockTable).
    bool EventsMuted() const { return m_eventsMuted; }
    void SetEventsMuted(bool value) { m_eventsMuted = value; }

    // Layout. Raises "There must be at least one field", "Too many fielddefs. ..." and
    // "Fielddef <name> (<display name>) Datatype %d not supported.".
    void ComputeRecordLayout(int fieldCount);
    bool IsOutOfLineField(db::TFieldType type, int size) const;
    int FieldDataOffset(const db::TField& field) const
    {
        if (field.FieldNo() < 1) {
            return m_calcAreaStart + field.Offset();
        }
        return m_fieldOffsets[static_cast<std::size_t>(field.FieldNo() - 1)];
    }
    // The field's flag byte in record; none for no record.
    std::uint8_t* FieldValueAddress(TdmqRecord* record, const db::TField& field) const;
    // FieldDataOffset and FieldNo of a field-list entry's field: kept in the entry, except in
    // the older generation, whose entries keep the field alone.
    int EntryDataOffset(const TdmqFieldList::Entry& entry) const;
    static int EntryFieldNo(const TdmqFieldList::Entry& entry);
    // Of field-definition entry n (FieldNo - 1).
    int FieldOffset(int entry) const { return m_fieldOffsets[static_cast<std::size_t>(entry)]; }
    std::uint8_t FieldStorageFlags(int entry) const
    {
        return m_fieldStorageFlags[static_cast<std::size_t>(entry)];
    }
    int LayoutFieldCount() const { return m_layoutFieldCount; }
    int CalcAreaStart() const { return m_calcAreaStart; }
    int CalcAreaSize() const { return m_calcAreaSize; }
    int BookmarkAreaStart() const { return m_bookmarkAreaStart; }
    int BookmarkAreaSize() const { return m_bookmarkAreaSize; }
    int OutOfLineAreaStart() const { return m_outOfLineAreaStart; }
    int OutOfLineCount() const { return m_outOfLineCount; }
    int FixedPartSize() const { return m_fixedPartSize; }
    int DataAreaSize() const { return m_dataAreaSize; }
    int RecordAllocSize() const { return m_recordAllocSize; }

    // Records. The caller owns what AllocateRecord and CopyRecord return until AppendRecord.
    // A record owns every value buffer it references. AllocateRecord and CopyRecord take their
    // blocks, and the records' short texts, from the store's slabs: such a record is freed
    // through this store (or the one that took its records over, TakeRecordsOf) while the store
    // lives. AllocateBuffer takes the heap, for cursor buffers and other records that may
    // outlive the store or move to another one.
    TdmqRecord* AllocateRecord() const;
    TdmqRecord* AllocateBuffer() const;
    // Releases the buffers the record holds, then resets header and data area (all null).
    void InitRecord(TdmqRecord* record) const;
    // Releases the record with every value buffer it holds; with freeVersions a store record's
    // prior versions too. Nothing for none.
    void FreeRecord(TdmqRecord* record, bool freeVersions) const;
    // The record's PriorVersion; none when it has none. A header copied from a store record
    // names the same version.
    TdmqRecord* PriorVersionOf(const TdmqRecord* record) const
    {
        return RecordOf(record->PriorVersion);
    }
    // The end of the record's PriorVersion chain: the record itself when it has none.
    TdmqRecord* OldestVersionOf(const TdmqRecord* record) const;
    // That of the record in slot; none when SlotRecord gives none.
    TdmqRecord* OldestVersionInSlot(std::int32_t slot) const;
    // Makes version (none: none) the record's PriorVersion. Requires: version came from
    // AllocateRecord or CopyRecord of this store, or of a store whose records it took over.
    void SetPriorVersion(TdmqRecord* record, const TdmqRecord* version) const
    {
        record->PriorVersion = RecordHandle(version);
    }
    void FreeOutOfLineValues(TdmqRecord* record) const;
    void CopyRecordFixedPart(const TdmqRecord* source, TdmqRecord* target) const;
    // InitRecord and CopyRecordFixedPart of a cursor buffer in one pass, RecordFlags 0: the
    // buffer's own value buffers take the in-line values again where they have room, so that
    // moving through the records allocates nothing for most of them.
    void ReadRecordInto(const TdmqRecord* source, TdmqRecord* target) const;
    // What ReadRecordInto leaves in the buffer that source, a new record, was copied from
    // (CopyRecord, then FreeOutOfLineValues), writing only what differs: the header and the
    // flags of the out-of-line values, which a buffer reads from the store.
    void ReadRecordIntoItsBuffer(const TdmqRecord* source, TdmqRecord* buffer) const;
    TdmqRecord* CopyRecord(const TdmqRecord* source, bool withValues) const;
    // CopyRecord of a record of sourceStore, whose layout is this store's.
    TdmqRecord* CopyRecordFrom(const TdmqCommon& sourceStore, const TdmqRecord* source,
                               bool withValues) const;
    void DuplicateOutOfLineValue(const TdmqRecord* source, TdmqRecord* target,
                                 const db::TField& field) const;
    void DuplicateOutOfLineValues(const TdmqRecord* source, TdmqRecord* target) const;
    // Posts a cursor buffer into its store record: out-of-line buffers move to the target.
    void TransferRecordData(TdmqRecord* source, TdmqRecord* target) const;

    // A field's value in record, in native form (db::TField). GetRecordFieldData returns false
    // for null and copies nothing then; buffer none only tests; blobs copy nothing. An
    // out-of-line value that the record does not hold is read from its store record; reader
    // is the table handed to OnDecompressField. Requires: buffer has room for the field's
    // DataSize.
    bool GetRecordFieldData(const TdmqRecord& record, const db::TField& field, void* buffer,
                            db::TDataSet& reader) const;
    // The offset of field's flag byte where the store keeps its native value in line and that
    // value is of size bytes (FixedNativeSize), for the two calls below; -1 for any other
    // field.
    int InLineValueOffset(const db::TField& field, std::size_t size) const
    {
        return field.FieldNo() >= 1 && !IsReference(field.FieldNo()) &&
                       static_cast<std::size_t>(db::FixedNativeSize(field.DataType())) == size
                   ? FieldDataOffset(field)
                   : -1;
    }
    // GetRecordFieldData of the field whose InLineValueOffset for sizeof(T) is offset.
    template <typename T>
    static bool GetInLineValue(const TdmqRecord& record, int offset, T& value)
    {
        const std::uint8_t* flag = record.DataArea() + offset;
        if (flag[0] == 0) {
            return false;
        }
        std::memcpy(&value, flag + 1, sizeof value);
        return true;
    }
    // SetRecordFieldData of a value of the field whose InLineValueOffset for sizeof(T) is
    // offset.
    template <typename T>
    static void SetInLineValue(TdmqRecord& record, int offset, const T& value)
    {
        std::uint8_t* flag = record.DataArea() + offset;
        flag[0] = kValueFlag;
        std::memcpy(flag + 1, &value, sizeof value);
    }
    // The text of a String or FixedChar field in record, as GetRecordFieldData gives it (up to
    // its first zero byte) but without copying; empty for null. It lasts while the value
    // buffer it shows does. False, text unchanged, for a value that goes through
    // OnDecompressField. Requires: field is a String or FixedChar field.
    bool GetRecordFieldText(const TdmqRecord& record, const db::TField& field,
                            std::string_view& text) const;
    // Writes value (none: null) into record; an out-of-line value becomes a new value buffer of
    // the record (compressed through OnCompressField when the field is). writer is the table
    // handed to OnCompressField.
    void SetRecordFieldData(TdmqRecord& record, const db::TField& field, const void* value,
                            db::TDataSet& writer) const;
    // A field kept in line in record holds the bytes it has as a value (flag byte 2). A field
    // kept by reference or out of line stays as it is: its value would have to be made up.
    void KeepInLineBytes(TdmqRecord& record, const db::TField& field) const;
    // Replaces the value buffer of an out-of-line field of record by buffer (taking it over);
    // none makes the field null. Blob streams write through it.
    void SetOutOfLineValue(TdmqRecord& record, const db::TField& field,
                           TdmqValueBuffer* buffer) const;
    // SetOutOfLineValue of a buffer holding text and a terminator, for a field kept by
    // reference at offset, without a heap buffer first where the short value goes to the value
    // slab. Requires: the record's reference there is empty.
    void SetShortText(TdmqRecord& record, int offset, std::string_view text) const;
    // The value buffer of an out-of-line field that record shows: its own, else its store
    // record's (StoreRecordOf); none when the field is null or has no buffer.
    const TdmqValueBuffer* OutOfLineValue(const TdmqRecord& record, const db::TField& field) const;
    // The value buffer record itself references at a field's offset (none: null or empty).
    const TdmqValueBuffer* OwnValueBuffer(const TdmqRecord& record, int offset) const
    {
        return ReferenceAt(&record, offset);
    }

    // Slots. AppendRecord takes ownership; raises EMemTableFatalError
    // "Bookmark counter is out of range. ..." before storing when the serials are spent.
    void AppendRecord(TdmqRecord* record);
    // Takes back the record the last AppendRecord stored: its slot and serial are handed out
    // again as if it had never been stored. The caller owns the record again.
    void TakeBackRecord(TdmqRecord* record);
    // The record leaves its slot (which is freed for reuse); the caller owns it again.
    void RemoveRecord(TdmqRecord* record);
    void DeleteAndFreeRecord(TdmqRecord* record);
    // Frees every record; new DataGeneration. Settings and counters stay.
    void ClearStore();
    // Moves every record of other into this store, which holds none and has the same record
    // layout: the slots, serials, deleted count and auto-increment maximum (the higher of the
    // two) come along, and both stores draw a new DataGeneration. The slabs of other, with
    // every block in them, become this store's: other must then hold no record of
    // AllocateRecord outside its slots and their versions. The tables of both rebuild their indexes
    // afterwards. Raises EMemTableError STakeOverLayout, changing nothing, when the layouts
    // differ or this store holds records.
    void TakeRecordsOf(TdmqCommon& other);
    // Slots in use and empty.
    int SlotCount();
    // Room for capacity slots without reallocating, and chunks sized for the records and short
    // values that fill them; a load presets it from the stream's size.
    void ReserveSlots(std::size_t capacity);
    // The record in slot, or none (an empty slot or one out of range).
    TdmqRecord* SlotRecord(std::int32_t slot) const
    {
        if (slot < 0 || static_cast<std::size_t>(slot) >= m_slotList.size()) {
            return nullptr;
        }
        return RecordOf(m_slotList[static_cast<std::size_t>(slot)]);
    }
    // The store record named by slot and serial; raises EMemTableInvalidRecord when the slot
    // is empty, out of range or holds another record.
    TdmqRecord& StoreRecordOf(std::int32_t slot, std::uint32_t serial) const;
    // The store record a buffer shows (its StoreSlot and RecordSerial).
    TdmqRecord& StoreRecordOf(const TdmqRecord& buffer) const;
    std::uint32_t NextRecordSerial() const { return m_nextRecordSerial; }

    // Compares two records over list (at most maxFields entries when 0 < maxFields). Mode 0
    // orders; mode 1 returns at the first negative field, mode 2 at the first positive one.
    int CompareRecordFields(const TdmqFieldList& list, int maxFields, const TdmqRecord* keyRecord,
                            const TdmqRecord* record, bool ignoreNullKeys, bool partialKey,
                            int mode) const;

    // Locale of text comparisons and its parts.
    std::uint32_t LocaleID();
    void SetLocaleID(std::uint32_t value);
    std::int32_t LanguageID();
    void SetLanguageID(std::int32_t value);
    std::int32_t SubLanguageID();
    void SetSubLanguageID(std::int32_t value);
    std::int32_t SortID();
    void SetSortID(std::int32_t value);

    TdmqPerformance Performance() const { return m_performance; }
    void SetPerformance(TdmqPerformance value);
    TdmqVersioningMode VersioningMode() const { return m_versioningMode; }
    void SetVersioningMode(TdmqVersioningMode value);
    bool EnableVersioning() const { return m_enableVersioning; }
    void SetEnableVersioning(bool value);

    std::int32_t AutoIncMinValue() const { return m_autoIncMinValue; }
    void SetAutoIncMinValue(std::int32_t value);
    std::int32_t AutoIncRunningMax() const { return m_autoIncRunningMax; }
    void SetAutoIncRunningMax(std::int32_t value);

    std::uint32_t DataGeneration() const { return m_dataGeneration; }
    std::uint32_t DrawDataGeneration();
    std::uint32_t DeletedKeptCount() const { return m_deletedKeptCount; }
    void RaiseDeletedKeptCount() { ++m_deletedKeptCount; }
    std::int32_t StoreTransactionLevel();
    void RaiseTransactionLevel();
    // Never below 0.
    void LowerTransactionLevel();
    // Undo, resp. keep, every change made at the current level. A commit inside an outer level
    // hands the level's versions over to the outer level, so that its rollback still finds
    // them. Requires: the caller holds the lock; the tables' indexes are rebuilt afterwards.
    void RollbackLevel();
    void CommitLevel();
    // While a broadcast runs: where the indexes note their steps; none otherwise.
    std::vector<TdmqIndexChange>* IndexJournal()
    {
        return m_journalling ? &m_indexChanges : nullptr;
    }

    // Attached tables.
    int AttachMaxCount();
    // Raises platform::ERangeError "Invalid argument." below 1, "Table must be closed for this
    // operation." while a table is open and "Children are attached to this table." when a
    // position that would be dropped holds a table.
    void SetAttachMaxCount(int value);
    // Raises "Table must be closed for this operation." when the list is full and a table is
    // open.
    void AttachTable(TdmqStoreTable* table);
    void DetachTable(TdmqStoreTable* table);
    bool IsAnyTableActive();
    // Position n of the attach list; none when empty.
    TdmqStoreTable* AttachedTable(int position) const;

    // Broadcasts, under the lock.
    void CloseTables(TdmqStoreTable* except);
    void RefreshTables(TdmqStoreTable* except);
    void EmptyTables();
    void RefreshAllIndexes();
    void MarkAllIndexesUnsorted();
    void SyncAllIndexes();
    void BroadcastChange(TdmqStoreTable* sender, int kind, int position, TdmqRecord* newValues,
                         TdmqRecord* storeRecord);

private:
    friend struct TdmqCommonTestPeer;
    static constexpr int kReferenceSlotSize = 1 + static_cast<int>(sizeof(std::uint32_t));
    struct ReferenceEntry
    {
        int offset;
        std::uint8_t flags;
        db::TFieldType type;
        int entry;
    };
    bool IsReference(int fieldNo) const
    {
        return fieldNo >= 1 && (m_fieldStorageFlags[static_cast<std::size_t>(fieldNo - 1)] &
                                (sfOutOfLine | sfByReference)) != 0;
    }
    void ComposeLocaleID();
    // The tables of the attach list that are open when it is called; a broadcast walks this
    // list, so that a table closing or detaching meanwhile does not disturb the walk.
    class OpenTableList
    {
    public:
        explicit OpenTableList(const std::vector<TdmqStoreTable*>& attachList);
        OpenTableList(const OpenTableList&) = delete;
        OpenTableList& operator=(const OpenTableList&) = delete;
        TdmqStoreTable* const* begin() const { return m_tables; }
        TdmqStoreTable* const* end() const { return m_tables + m_count; }

    private:
        // Attach lists are short; a longer one goes to the heap.
        TdmqStoreTable* m_small[8];
        std::vector<TdmqStoreTable*> m_large;
        TdmqStoreTable** m_tables = m_small;
        std::size_t m_count = 0;
    };
    OpenTableList OpenTables() const { return OpenTableList(m_attachList); }
    // A reference slot holds a flag byte and a 32-bit word: in a record of the record slab 0
    // (none), the handle of a short value in the value slab, or kCellReference and the handle
    // of a cell there that holds the address of a value on the heap. A record on the heap has
    // kSideReference in every slot and the addresses after its data area, so that it may
    // outlive its store or move to another.
    static constexpr std::uint32_t kCellReference = 0x80000000u;
    static constexpr std::uint32_t kSideReference = 0xFFFFFFFFu;
    std::uint32_t ReferenceWord(const TdmqRecord* record, int offset) const
    {
        std::uint32_t word;
        std::memcpy(&word, record->DataArea() + offset + 1, sizeof word);
        return word;
    }
    std::uint8_t* SideAddressAt(TdmqRecord* record, int offset) const
    {
        return record->DataArea() + m_dataAreaSize +
               (offset - m_outOfLineAreaStart) / kReferenceSlotSize * sizeof(TdmqValueBuffer*);
    }
    const std::uint8_t* SideAddressAt(const TdmqRecord* record, int offset) const
    {
        return SideAddressAt(const_cast<TdmqRecord*>(record), offset);
    }
    TdmqValueBuffer* ReferenceAt(const TdmqRecord* record, int offset) const
    {
        const std::uint32_t word = ReferenceWord(record, offset);
        if (word == 0) {
            return nullptr;
        }
        TdmqValueBuffer* buffer;
        if (word == kSideReference) {
            std::memcpy(&buffer, SideAddressAt(record, offset), sizeof buffer);
            return buffer;
        }
        void* block = m_valueSlab.Block(word & ~kCellReference);
        if ((word & kCellReference) != 0) {
            std::memcpy(&buffer, block, sizeof buffer);
            return buffer;
        }
        return static_cast<TdmqValueBuffer*>(block);
    }
    // Makes buffer the reference (none: no buffer); the buffer it replaces is not freed. Raises
    // std::bad_alloc, changing nothing, when a heap buffer finds no cell.
    void SetReferenceAt(TdmqRecord* record, int offset, TdmqValueBuffer* buffer) const;
    // The record is a heap block. Requires: the layout has a reference slot.
    bool OnHeap(const TdmqRecord* record) const
    {
        return ReferenceWord(record, m_references.front().offset) == kSideReference;
    }
    void MarkSideReferences(TdmqRecord* record) const;
    // A record of AllocateRecord is named in 32 bits by its handle in the record slab or, when
    // the slab could not serve it, by kHeapRecordHandle and its place in m_heapRecords, which
    // its heap block keeps after the side area (0 there: a heap block of AllocateBuffer).
    static constexpr std::uint32_t kHeapRecordHandle = 0x80000000u;
    std::uint32_t RecordHandle(const TdmqRecord* record) const
    {
        if (record == nullptr) {
            return 0;
        }
        if (const std::uint32_t handle = m_recordSlab.HandleOf(record)) {
            return handle;
        }
        assert(HeapHandle(record) != 0 && "a record of AllocateRecord");
        return HeapHandle(record);
    }
    // None for 0.
    TdmqRecord* RecordOf(std::uint32_t handle) const
    {
        if (handle == 0) {
            return nullptr;
        }
        if ((handle & kHeapRecordHandle) != 0) {
            return m_heapRecords[handle & ~kHeapRecordHandle];
        }
        return static_cast<TdmqRecord*>(m_recordSlab.Block(handle));
    }
    std::uint32_t HeapHandle(const TdmqRecord* record) const
    {
        std::uint32_t handle;
        std::memcpy(&handle, record->DataArea() + m_dataAreaSize + m_sideAreaSize, sizeof handle);
        return handle;
    }
    void SetHeapHandle(TdmqRecord* record, std::uint32_t handle) const
    {
        std::memcpy(record->DataArea() + m_dataAreaSize + m_sideAreaSize, &handle, sizeof handle);
    }
    // Adds shift to the value handles of a record of the record slab. ShiftHandlesOf, as other's
    // slabs and heap records are taken over, adds to other's slots and to the handles that every
    // record of them and their versions keeps: valueShift to its value handles, recordShift and
    // heapShift to the record handles.
    void ShiftHandles(TdmqRecord* record, std::uint32_t shift) const;
    void ShiftHandlesOf(TdmqCommon& other, std::uint32_t valueShift, std::uint32_t recordShift,
                        std::uint32_t heapShift) const;
    TdmqRecord* NewRecordBlock(bool inSlab) const;
    void FreeRecordBlock(TdmqRecord* record) const;
    // A short value for a reference slot of a record: in the value slab when the record is in
    // the record slab (inSlab), else on the heap. The short values of a record on the heap are
    // on the heap.
    TdmqValueBuffer* NewShortValue(bool inSlab, const void* bytes, std::uint32_t n) const;
    // A value buffer of either kind; nothing for none.
    void FreeShortValue(TdmqValueBuffer* buffer) const;
    // CopyRecordFixedPart and DuplicateOutOfLineValues of a record of sourceStore.
    void CopyFixedPartFrom(const TdmqCommon& sourceStore, const TdmqRecord* source,
                           TdmqRecord* target) const;
    void DuplicateOutOfLineValuesFrom(const TdmqCommon& sourceStore, const TdmqRecord* source,
                                      TdmqRecord* target) const;
    // Every value buffer the record references.
    void FreeReferences(TdmqRecord* record) const;
    // buffer (none: no buffer) takes the place of the reference, which is freed; a buffer that
    // finds no place is freed. Either may be a short value or a value on the heap.
    void ReplaceReference(TdmqRecord* record, int offset, TdmqValueBuffer* buffer) const;
    // The value bytes of a set field for comparison (a decompressed value copied to scratch).
    const void* CompareValue(const TdmqRecord& record, const TdmqFieldList::Entry& entry,
                             std::vector<std::uint8_t>& scratch) const;

    TdmqStoreLock m_storeLock;
    // Record blocks, and the short values of the records in them.
    mutable TdmqStoreSlab m_recordSlab;
    mutable TdmqStoreSlab m_valueSlab;
    // By the low bits of a heap record handle; a freed place holds none and is listed in
    // m_freeHeapHandles.
    mutable std::vector<TdmqRecord*> m_heapRecords;
    mutable std::vector<std::uint32_t> m_freeHeapHandles;
    bool m_standalone = false;
    bool m_eventsMuted = false;
    // The record handle of each slot's record; 0 for an empty slot.
    std::vector<std::uint32_t, platform::LargeArrayAllocator<std::uint32_t>> m_slotList;
    std::vector<std::int32_t> m_freeSlots;
    TdmqStoreTable* m_ownerTable;
    int m_layoutFieldCount = 0;
    std::vector<int> m_fieldOffsets;
    std::vector<std::uint8_t> m_fieldStorageFlags;
    std::vector<ReferenceEntry> m_references;
    std::uint32_t m_localeID = 1024;
    std::int32_t m_languageID = 0;
    std::int32_t m_subLanguageID = 1;
    std::int32_t m_sortID = 0;
    std::uint32_t m_dataGeneration = 0;
    int m_calcAreaStart = 0;
    int m_calcAreaSize = 0;
    int m_bookmarkAreaStart = 0;
    int m_bookmarkAreaSize = 0;
    int m_outOfLineAreaStart = 0;
    int m_outOfLineCount = 0;
    int m_fixedPartSize = 0;
    int m_dataAreaSize = 0;
    int m_recordAllocSize = 0;
    // What a record on the heap takes after its data area: the addresses of its references.
    int m_sideAreaSize = 0;
    std::int32_t m_autoIncMinValue = 0;
    std::int32_t m_autoIncRunningMax = 0;
    std::uint32_t m_deletedKeptCount = 0;
    std::uint32_t m_nextRecordSerial = 0;
    TdmqPerformance m_performance = mtpfFast;
    int m_attachMaxCount = 1;
    std::vector<TdmqStoreTable*> m_attachList;
    TdmqVersioningMode m_versioningMode = mtvm1SinceCheckPoint;
    bool m_enableVersioning = false;
    std::int32_t m_storeTransactionLevel = 0;
    std::minstd_rand m_random;
    std::vector<TdmqIndexChange> m_indexChanges;
    bool m_journalling = false;
    // The last AppendRecord took its slot from m_freeSlots.
    bool m_lastSlotReused = false;
};

inline int TdmqCommon::EntryDataOffset(const TdmqFieldList::Entry& entry) const
{
#if DMQ_OLDER_GENERATION
    return FieldDataOffset(*entry.Field);
#else
    return entry.FieldDataOffset;
#endif
}

inline int TdmqCommon::EntryFieldNo(const TdmqFieldList::Entry& entry)
{
#if DMQ_OLDER_GENERATION
    return entry.Field->FieldNo();
#else
    return entry.FieldNo;
#endif
}

// The entries of an index: a gap buffer of record references. Runs of inserts or deletes at
// neighbouring positions cost O(1) each, appends amortised O(1); a move of the gap costs the
// distance moved.
class TdmqIndexEntries
{
public:
    int Count() const { return static_cast<int>(m_items.size() - (m_gapEnd - m_gapStart)); }
    TdmqRecord* operator[](int index) const
    {
        const auto i = static_cast<std::size_t>(index);
        return m_items[i < m_gapStart ? i : i + (m_gapEnd - m_gapStart)];
    }
    void Insert(int index, TdmqRecord* record);
    void Append(TdmqRecord* record) { Insert(Count(), record); }
    void Delete(int index);
    void Clear();
    void Reserve(int count);
    // Room for up to count entries, written from the result on; EndFill then keeps the first
    // written of them. Requires: no entries, and nothing else in between.
    TdmqRecord** BeginFill(int count);
    void EndFill(int written);
    // Closes the gap: the entries are then contiguous from the result, valid until the next
    // insert or delete.
    TdmqRecord** Data();
    // Counts of single inserts and deletes, and of clears and Data calls (which may reorder),
    // so that a follower of the entries sees a change it was not told of.
    std::uint64_t SingleChanges() const { return m_singleChanges; }
    std::uint64_t Rebuilds() const { return m_rebuilds; }

private:
    void MoveGap(std::size_t position);

    std::vector<TdmqRecord*, platform::LargeArrayAllocator<TdmqRecord*>> m_items;
    std::size_t m_gapStart = 0;
    std::size_t m_gapEnd = 0;
    std::uint64_t m_singleChanges = 0;
    std::uint64_t m_rebuilds = 0;
};

// An ordered list of references to store records under a field list. The row-order index
// holds the records in the order they were appended (a rebuild orders them by RecordSerial, so
// reused slots do not reorder them); key-ordered indexes are "sorted" when in key order. An index
// that missed a change is "stale": it is unsorted and is rebuilt before it takes part in
// maintenance or a unique check again.
class TdmqIndex
{
public:
    // Raises "Can't index on field %s" (and the framework's field-not-found error) from the
    // field list.
    TdmqIndex(std::string name, TdmqCustomMemTable& table, std::string fieldNames,
              TdmqMemTableCompareOptions options, bool sortedKind, bool internal);
    // CreateFromIndexDef: at the end of the class.
    TdmqIndex(const TdmqIndex&) = delete;
    TdmqIndex& operator=(const TdmqIndex&) = delete;
    ~TdmqIndex();

    const std::string& Name() const { return m_name; }
    const std::string& FieldNames() const { return m_fieldNames; }
    TdmqFieldList& FieldList() { return m_fieldList; }
    const TdmqFieldList& FieldList() const { return m_fieldList; }
    TdmqMemTableCompareOptions Options() const { return m_options; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value) { m_sorted = value; }
    bool Stale() const { return m_stale; }
    // The row order holds its records in RecordSerial order.
    bool AppendOrdered() const { return m_appendOrdered; }
    const TdmqIndexEntries& Entries() const { return m_entries; }
    bool SortedKind() const { return m_sortedKind; }
    bool IsRowOrder() const { return m_rowOrder; }
    void SetRowOrder(bool value) { m_rowOrder = value; }
    bool Internal() const { return m_internal; }
    void SetInternal(bool value) { m_internal = value; }

    int Count() const { return m_entries.Count(); }
    TdmqRecord* Entry(int position) const { return m_entries[position]; }
    void InsertEntry(int position, TdmqRecord* record) { m_entries.Insert(position, record); }
    void DeleteEntry(int position) { m_entries.Delete(position); }

    // Negative when a sorts before b. list none: the index's own.
    int CompareKeys(const TdmqFieldList* list, const TdmqRecord* a, const TdmqRecord* b,
                    bool tieBreak, bool partial) const;
    // Returns the last comparison; position -1 on an empty index. An unsorted index, the row
    // order and indexes of at most 20 entries are scanned (nearest: also the first greater
    // entry is taken, visible or not); others are bisected.
    int FindKey(const TdmqFieldList* list, const TdmqRecord* key, bool nearest,
                bool respectVisibility, int& position, bool& found);
    // The position of that store record, or -1; with respectVisibility -1 also when the table
    // hides it.
    void FindRecordPosition(const TdmqRecord* record, int& position, bool respectVisibility);
    // The position of the record in storeSlot, or -1. The older generation's row order bisects
    // by slot while it is sorted and scans once it was rebuilt.
    void FindRecordIDPosition(std::int32_t storeSlot, int& position);

    // knownInSerialOrder: the entries ascend by RecordSerial, as CollectRecords told.
    void SortEntries(bool knownInSerialOrder = false);
    // Whether the records it took ascend by RecordSerial; false also where it did not look.
    bool CollectRecords();
    void RefreshIndex();
    void ClearEntries();
    bool AcceptsRecord(TdmqRecord* record);
    // Marks the index as having missed a change.
    void MarkStale();

private:
    friend class TdmqIndexes;
    void BisectKey(const TdmqFieldList* list, const TdmqRecord* key, bool nearest,
                   bool respectVisibility, int& position, bool& found, int& result);
    void ScanKey(const TdmqFieldList* list, const TdmqRecord* key, bool nearest,
                 bool respectVisibility, int lo, int hi, int& position, bool& found, int& result);
    int ScanRecordID(int lo, int hi, std::int32_t storeSlot, const TdmqRecord* record);
    int BisectRecordSerial(std::uint32_t serial, const TdmqRecord* record) const;
    bool Visible(TdmqRecord* record) const;
    // Whether the index holds records of that ChangeStatus (every status in the older
    // generation).
    bool HoldsStatus(int changeStatus) const;
    void SortRange(TdmqRecord** items, int lo, int hi);
    void PartitionSort(TdmqRecord** items, int lo, int hi);
    void InsertionPass(TdmqRecord** items, int lo, int hi);

    std::string m_name;
    TdmqIndexEntries m_entries;
    TdmqCustomMemTable& m_table;
    std::string m_fieldNames;
    TdmqFieldList m_fieldList;
    TdmqMemTableCompareOptions m_options = 0;
    bool m_sorted = false;
    // The row order holds no record put between others (Insert): serials ascend.
    bool m_appendOrdered = true;
    bool m_stale = false;
    bool m_sortedKind;
    bool m_rowOrder = false;
    bool m_internal;

    // Where the generations' declarations differ (last in the class: the formatter takes an
    // inline definition after a preprocessor line for one outside the class).
#if DMQ_OLDER_GENERATION
    int BisectRecordID(std::int32_t storeSlot, const TdmqRecord* record) const;
#else
    // The older generation's indexes hold records of every status and are made from an index
    // definition by TdmqIndexes::AddFromIndexDef alone.
public:
    static std::unique_ptr<TdmqIndex> CreateFromIndexDef(const db::TIndexDef& def,
                                                         TdmqCustomMemTable& table);
    TdmqUpdateStatusSet StatusSet() const;
    void SetStatusSet(TdmqUpdateStatusSet value);

private:
    TdmqUpdateStatusSet m_statusSet = kDefaultStatusSet;
#endif
};

#if !DMQ_OLDER_GENERATION
inline TdmqUpdateStatusSet TdmqIndex::StatusSet() const
{
    return m_statusSet;
}

inline void TdmqIndex::SetStatusSet(TdmqUpdateStatusSet value)
{
    m_statusSet = value;
}
#endif

inline bool TdmqIndex::HoldsStatus([[maybe_unused]] int changeStatus) const
{
#if DMQ_OLDER_GENERATION
    return true;
#else
    return (m_statusSet & StatusBit(changeStatus)) != 0;
#endif
}

// A table's indexes: the row-order index first, then the others in registration order.
class TdmqIndexes
{
public:
    explicit TdmqIndexes(TdmqCustomMemTable& table);
    TdmqIndexes(const TdmqIndexes&) = delete;
    TdmqIndexes& operator=(const TdmqIndexes&) = delete;
    ~TdmqIndexes();

    TdmqIndex& RowOrder() const { return *m_rowOrder; }
    // Takes ownership.
    void RegisterIndex(std::unique_ptr<TdmqIndex> index);
    // Raises "Missing Name or FieldNames in IndexDef!" and registers nothing then.
    void AddFromIndexDef(const db::TIndexDef& def);
    // Unregisters index (not the row order) and hands it back; the row order becomes current
    // when it was.
    std::unique_ptr<TdmqIndex> RemoveIndex(TdmqIndex* index);
    void RemoveAllButRowOrder();
    int IndexCount() const { return static_cast<int>(m_list.size()); }
    TdmqIndex& operator[](int i) const { return *m_list[static_cast<std::size_t>(i)]; }
    TdmqIndex* IndexByName(std::string_view name) const;
    TdmqIndex* IndexByFieldNames(std::string_view fieldNames) const;
    void ClearAllEntries();
    void RefreshAll();
    void MarkAllUnsorted();

#if DMQ_OLDER_GENERATION
    // The current index alone: searched when its fields are the key fields, else scanned.
    int FindByFieldList(const TdmqFieldList& keyList, const TdmqRecord* key, bool nearest,
                        bool respectVisibility, int& position, bool& found);
#else
    int FindByFieldList(const TdmqFieldList& keyList, const TdmqRecord* key, bool nearest,
                        bool respectVisibility, bool autoAdd, int& position, bool& found);
#endif
    // Raises EMemTableDupKey when a unique index holds an entry equal to newValues other than
    // replaced (none for an insert).
    void CheckUnique(const TdmqRecord* newValues, const TdmqRecord* replaced);
    // kind: kChangeInsert (newValues the new store record), kChangeEdit (storeRecord with its
    // old values, newValues the new ones), kChangeDelete (storeRecord).
    void ReflectChange(int kind, TdmqRecord* storeRecord, TdmqRecord* newValues, int hint);

private:
    // The first entry of index from position 0 that equals key (and is visible, with
    // respectVisibility), or with nearest the first one greater; no progress reports.
    int ScanFromStart(TdmqIndex& index, const TdmqFieldList& list, const TdmqRecord* key,
                      bool nearest, bool respectVisibility, int& position, bool& found);
    void ReflectInsert(TdmqIndex& index, bool isCurrent, TdmqRecord* record, int hint);
    void ReflectEdit(TdmqIndex& index, bool isCurrent, TdmqRecord* storeRecord,
                     TdmqRecord* newValues, int hint);
    void ReflectDelete(TdmqIndex& index, bool isCurrent, TdmqRecord* storeRecord);

    TdmqCustomMemTable& m_table;
    TdmqIndex* m_rowOrder = nullptr;
    std::vector<std::unique_ptr<TdmqIndex>> m_list;
};

template <typename T>
bool TdmqCustomMemTable::TScanRecord::InLineData(int offset, T& value) const
{
    return TdmqCommon::GetInLineValue(m_record, offset, value);
}

} // namespace DMQ_NAMESPACE
