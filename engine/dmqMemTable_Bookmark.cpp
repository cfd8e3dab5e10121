/*
 * Turns records into bookmarks and back, and moves or compares cursors by them. A bookmark carries
 * a store slot, a record serial and the store's data generation; bookmarkedRecord resolves it
 * under the store lock and finds nothing once one of the three no longer matches. Record buffers
 * keep a packed form without the generation in the bookmark slot of their table, next to the
 * bookmark flag. GetBookmarkData adds the store's current generation when it builds a bookmark
 * from that slot.
 */
#include <cstring>

#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"

namespace DMQ_NAMESPACE {

namespace {

TdmqRecord* asRecord(db::TRecordBuffer buffer)
{
    return reinterpret_cast<TdmqRecord*>(buffer);
}

// Every table of a store has one 8-byte bookmark slot in every record, at its AttachSlot.
constexpr int kBookmarkSlotSize = 8;
// Slot at offset 0, serial at 4, generation at 8. decode recognises a bookmark by this size alone,
// so a change of layout must go through encode and decode together.
constexpr std::size_t kBookmarkSize = 12;

// The slot is one 64-bit word: the bookmark flag in bits 0-1, the referenced record's
// StoreSlot + 1 in bits 2-32 (0 for no record) and its RecordSerial in bits 33-63. The store
// hands out serials below 2^31 and never more slots than serials, so both fit.
static_assert(kMaxRecordSerial < (1u << 31));
constexpr std::uint64_t kFlagMask = 3;
constexpr std::uint64_t kPartMask = (std::uint64_t{1} << 31) - 1;
constexpr int kSlotShift = 2;
// Slot 5 with serial 7 and flag 0 packs to (6 << 2) | (7 << 33) = 60129542168; a word of all zero
// bits reads back as slot -1, serial 0.
constexpr int kSerialShift = 33;

struct RecordName
{
    std::int32_t slot = -1;
    std::uint32_t serial = 0;
};

struct DecodedBookmark
{
    RecordName record;
    std::uint32_t generation = 0;
};

std::uint8_t* bookmarkSlot(TdmqCommon& store, int attachSlot, db::TRecordBuffer buffer)
{
    return asRecord(buffer)->DataArea() + store.BookmarkAreaStart() +
           attachSlot * kBookmarkSlotSize;
}

// Copied bytewise, because nothing here ensures that the slot's address is aligned for a 64-bit
// read.
std::uint64_t readSlot(const std::uint8_t* slot)
{
    std::uint64_t word;
    std::memcpy(&word, slot, sizeof word);
    return word;
}

void writeSlot(std::uint8_t* slot, std::uint64_t word)
{
    std::memcpy(slot, &word, sizeof word);
}

RecordName referenceOf(std::uint64_t word)
{
    RecordName name;
    name.slot = static_cast<std::int32_t>((word >> kSlotShift) & kPartMask) - 1;
    name.serial = static_cast<std::uint32_t>((word >> kSerialShift) & kPartMask);
    return name;
}

// Replaces the reference and keeps the flag bits. A name that does not fit its bits becomes "no
// record" instead of spilling into the neighbouring part.
std::uint64_t withReference(std::uint64_t word, const RecordName& name)
{
    std::uint64_t reference = 0;
    // The slot is stored plus one in 31 bits, so the largest 32-bit signed value has to be
    // refused.
    if (name.slot >= 0 && static_cast<std::uint64_t>(name.slot) < kPartMask &&
        name.serial <= kMaxRecordSerial) {
        reference = (static_cast<std::uint64_t>(name.slot) + 1) << kSlotShift |
                    static_cast<std::uint64_t>(name.serial) << kSerialShift;
    }
    return (word & kFlagMask) | reference;
}

db::TBookmark encode(const RecordName& name, std::uint32_t generation)
{
    db::TBookmark bookmark(kBookmarkSize);
    std::memcpy(bookmark.data(), &name.slot, 4);
    std::memcpy(bookmark.data() + 4, &name.serial, 4);
    std::memcpy(bookmark.data() + 8, &generation, 4);
    return bookmark;
}

// False for a bookmark that is not one of ours (empty or of another size).
bool decode(const db::TBookmark& bookmark, DecodedBookmark& decoded)
{
    if (bookmark.size() != kBookmarkSize) {
        return false;
    }
    std::memcpy(&decoded.record.slot, bookmark.data(), 4);
    std::memcpy(&decoded.record.serial, bookmark.data() + 4, 4);
    std::memcpy(&decoded.generation, bookmark.data() + 8, 4);
    return true;
}

// The store record a bookmark names, or none when it is stale. Requires: the store lock.
TdmqRecord* bookmarkedRecord(const TdmqCommon& store, const db::TBookmark& bookmark)
{
    DecodedBookmark decoded;
    if (!decode(bookmark, decoded) || decoded.generation != store.DataGeneration() ||
        decoded.record.slot < 0) {
        return nullptr;
    }
    TdmqRecord* record = store.SlotRecord(decoded.record.slot);
    // The slot may hold another record by now; the serial tells the two apart.
    if (record == nullptr || record->RecordSerial != decoded.record.serial) {
        return nullptr;
    }
    return record;
}

// Callers subtract in 64 bits, so a difference of two ints cannot overflow before its sign is
// taken.
int signOf(std::int64_t d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

} // namespace

db::TBookmarkFlag TdmqCustomMemTable::GetBookmarkFlag(db::TRecordBuffer buffer)
{
    const std::uint64_t word = readSlot(bookmarkSlot(*m_store, AttachSlot(), buffer));
    return static_cast<db::TBookmarkFlag>(word & kFlagMask);
}

void TdmqCustomMemTable::SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag)
{
    std::uint8_t* slot = bookmarkSlot(*m_store, AttachSlot(), buffer);
    const std::uint64_t word = readSlot(slot);
    writeSlot(slot, (word & ~kFlagMask) | (static_cast<std::uint64_t>(flag) & kFlagMask));
}

void TdmqCustomMemTable::GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data)
{
    const TdmqRecord* record = asRecord(buffer);
    RecordName name;
    // A buffer with a store slot names itself. Another one, such as a record not stored yet, gives
    // the reference SetBookmarkData left in it; with neither, the bookmark names slot -1.
    if (record->StoreSlot >= 0) {
        name.slot = record->StoreSlot;
        name.serial = record->RecordSerial;
    } else {
        name = referenceOf(readSlot(bookmarkSlot(*m_store, AttachSlot(), buffer)));
    }
    data = encode(name, m_store->DataGeneration());
}

void TdmqCustomMemTable::SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data)
{
    DecodedBookmark decoded;
    if (!decode(data, decoded)) {
        // A foreign or empty bookmark clears the reference, while the flag stays as it was.
        decoded.record = RecordName{};
    }
    std::uint8_t* slot = bookmarkSlot(*m_store, AttachSlot(), buffer);
    writeSlot(slot, withReference(readSlot(slot), decoded.record));
}

bool TdmqCustomMemTable::BookmarkIsCurrent(const db::TBookmark& bookmark)
{
    TdmqCommon::Guard guard(*m_store);
    return bookmarkedRecord(*m_store, bookmark) != nullptr;
}

bool TdmqCustomMemTable::BookmarkValid(const db::TBookmark& bookmark)
{
    return BookmarkIsCurrent(bookmark);
}

int TdmqCustomMemTable::CompareBookmarks(const db::TBookmark& a, const db::TBookmark& b)
{
    // Both records are looked up and compared under one lock, so neither can go stale in between.
    TdmqCommon::Guard guard(*m_store);
    const TdmqRecord* first = bookmarkedRecord(*m_store, a);
    const TdmqRecord* second = bookmarkedRecord(*m_store, b);
    // A stale bookmark compares as equal, so 0 does not prove that both name one record;
    // BookmarkIsCurrent tells the cases apart.
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    if (m_currentIndex->IsRowOrder()) {
        return signOf(std::int64_t{first->StoreSlot} - second->StoreSlot);
    }
    std::int64_t d = m_currentIndex->CompareKeys(nullptr, first, second, true, false);
    // Equal keys are ordered by their place in the index and then by slot, which keeps different
    // records from comparing as equal.
    if (d == 0) {
        d = std::int64_t{first->IndexPosition} - second->IndexPosition;
    }
    if (d == 0) {
        d = std::int64_t{first->StoreSlot} - second->StoreSlot;
    }
    return signOf(d);
}

void TdmqCustomMemTable::InternalGotoBookmark(const db::TBookmark& bookmark)
{
    DecodedBookmark decoded;
    if (!decode(bookmark, decoded)) {
        throw EMemTableError(platform::Format(SBookmarkNotFound, -200));
    }
    // A bookmark that names no record leaves the cursor where it is, whereas one of the wrong size
    // raises an error.
    if (decoded.record.slot < 0) {
        return;
    }
    TdmqCommon::Guard guard(*m_store);
    int position = -1;
    if (TdmqRecord* record = bookmarkedRecord(*m_store, bookmark)) {
        m_currentIndex->FindRecordPosition(record, position, true);
    }
    if (position >= 0) {
        m_cursorPosition = position;
        return;
    }
    // The framework re-reads the record at the cursor next; a cursor that a step left on a
    // hidden record would turn a stale bookmark into "Record not found".
    const TdmqRecord* active = asRecord(ActiveBuffer());
    if (active == nullptr || IsEmpty() || active->StoreSlot < 0) {
        return;
    }
    // The position in the buffer may be out of date, so the entry found there must match in slot
    // and serial before the cursor moves to it.
    const int at = active->IndexPosition;
    if (at >= 0 && at < m_currentIndex->Count() &&
        m_currentIndex->Entry(at)->StoreSlot == active->StoreSlot &&
        m_currentIndex->Entry(at)->RecordSerial == active->RecordSerial) {
        m_cursorPosition = at;
    }
}

} // namespace DMQ_NAMESPACE
