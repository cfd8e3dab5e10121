#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/DB.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/engine/RowDataSet.h"
#include "tests/support/TempTree.h"

// Where the older engine generation behaves otherwise than the current one: one case a
// behaviour, each with the answer of either generation. Engine is a generation's Engine
// (EngineGenerationsSuite.h).
namespace generations::differences {

template <typename Engine>
using TableOf = typename Engine::Table;
template <typename Engine>
using FieldListOf =
    std::remove_cvref_t<decltype(std::declval<TableOf<Engine>&>().IndexFieldList())>;
template <typename Engine>
using IndexOf = std::remove_cvref_t<decltype(std::declval<TableOf<Engine>&>().Indexes()[0])>;

// What a generation offers at all.
template <typename T>
concept OffersSortByFields = requires(T& t)
{
    t.SortByFields(std::string(), 0);
};
template <typename T>
concept OffersAddTableIndex = requires(T& t)
{
    t.AddTableIndex(std::string(), std::string(), db::TIndexOptions{});
};
template <typename T>
concept OffersAddTableIndexForStatuses = requires(T& t)
{
    t.AddTableIndexForStatuses(std::string(), std::string(), db::TIndexOptions{}, 0);
};
template <typename T>
concept OffersDeleteTableIndex = requires(T& t)
{
    t.DeleteTableIndex(std::string());
};
template <typename T>
concept OffersAutoAddIndexes = requires(T& t)
{
    t.SetAutoAddIndexes(true);
};
template <typename T>
concept OffersNeedsRecordChecks = requires(T& t)
{
    t.NeedsRecordChecks();
};
template <typename T>
concept OffersUpdateNeedsRecordChecks = requires(T& t)
{
    t.UpdateNeedsRecordChecks();
};
// Of the protected operations, as a descendant sees them.
template <typename T>
struct Descendant : T
{
    static constexpr bool kCallOnFilterRecord = requires(Descendant & table, bool& accept)
    {
        table.CallOnFilterRecord(table, accept);
    };
    // A member pointer names the class that declares the member.
    static constexpr bool kOverridesSetOnFilterRecord =
        !std::is_same_v<decltype(&Descendant::SetOnFilterRecord),
                        void (db::TDataSet::*)(db::TDataSet::TFilterRecordEvent)>;
};
template <typename T>
concept SavesToDataSetWithFlags = requires(T& t)
{
    t.SaveToDataSet(&t, 0);
};
template <typename T>
concept CopiesWithFailureAndWideFlags = requires(T& t)
{
    t.CopyDataSetRecords(&t, &t, 0, false, false);
};
template <typename L>
concept OffersMergeOptionsInto = requires(const L& list, L& target)
{
    list.MergeOptionsInto(target);
};
template <typename L>
concept EntriesKeepOffsets = requires(typename L::Entry& entry)
{
    entry.FieldDataOffset;
    entry.FieldNo;
};
template <typename L>
concept OffersFieldAt = requires(L& list)
{
    list.FieldAt(0);
    list.OptionsAt(0);
    list.SetOptionsAt(0, 0);
    list.EntryCount();
};
template <typename I>
concept OffersStatusSet = requires(I& index)
{
    index.StatusSet();
};
template <typename I, typename Table>
concept OffersCreateFromIndexDef = requires(const db::TIndexDef& def, Table& table)
{
    I::CreateFromIndexDef(def, table);
};

template <bool Offered>
std::string offered()
{
    return Offered ? "offered" : "absent";
}

// The text action gives, or that of the engine's failure.
template <typename Action>
std::string outcomeOf(Action action)
{
    try {
        return action();
    } catch (const platform::Exception& e) {
        return e.what();
    }
}

// Appends, resp. edits the current record to, a record with N value (and S "s" and the value).
inline void appendNumber(db::TDataSet& table, int value)
{
    table.Append();
    table.FieldByName("N").SetAsInteger(value);
    if (db::TField* text = table.FindField("S")) {
        text->SetAsString("s" + std::to_string(value));
    }
    table.Post();
}

inline void editNumber(db::TDataSet& table, int value)
{
    table.Edit();
    table.FieldByName("N").SetAsInteger(value);
    table.Post();
}

// Appends a record for each of texts, in field.
inline void appendTexts(db::TDataSet& table, const char* field,
                        std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        table.Append();
        table.FieldByName(field).SetAsString(text);
        table.Post();
    }
}

// A table of Integer N and String S, open, with a record for each of values.
template <typename Engine>
void openNumbers(TableOf<Engine>& table, std::initializer_list<int> values)
{
    table.FieldDefs().Add("N", db::ftInteger);
    table.FieldDefs().Add("S", db::ftString, 10);
    table.Open();
    for (const int value : values) {
        appendNumber(table, value);
    }
}

// The refreshes of the table while change runs, and the values of N it then shows.
template <typename Change>
std::string refreshesAndRecords(db::TDataSet& table, Change change)
{
    int refreshes = 0;
    table.AfterRefresh = [&](db::TDataSet&) { ++refreshes; };
    change();
    table.AfterRefresh = nullptr;
    return std::to_string(refreshes) + " " + enginetest::Dump(table, "N");
}

template <typename Engine>
void openVersioned(TableOf<Engine>& table, std::initializer_list<int> values)
{
    table.SetEnableVersioning(true);
    table.SetVersioningMode(Engine::kEveryPost);
    openNumbers<Engine>(table, values);
}

template <typename Engine>
std::string largeIntDefault()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("L", db::ftLargeint);
    table.Open();
    table.FieldByName("L").SetDefaultExpression("5");
    table.Append();
    return table.FieldByName("L").IsNull() ? "null" : table.FieldByName("L").AsString();
}

// A node of a class the parser never makes, evaluated for its value and as the operand of NOT.
template <typename Engine>
std::string unknownFilterNodeClass()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1});
    typename Engine::FilterAccess access(table);
    const auto evaluate = [&](const typename Engine::FilterNode& node) {
        return outcomeOf([&] {
            const db::Variant value = Engine::EvaluateFilterNode(node, access);
            return value.IsEmpty() ? std::string("empty") : value.AsString();
        });
    };
    typename Engine::FilterNode node;
    node.NodeClass = 7;
    typename Engine::FilterNode negation;
    negation.NodeClass = Engine::kUnaryNode;
    negation.Operator = Engine::kNotOperator;
    negation.Predicate = true;
    negation.Left = std::make_unique<typename Engine::FilterNode>();
    negation.Left->NodeClass = 7;
    negation.Left->Predicate = true;
    return evaluate(node) + ", NOT of it " + evaluate(negation);
}

template <typename Engine>
std::string compareEventParameters()
{
    TableOf<Engine> table;
    table.IndexDefs().Add("ByN", "N", 0);
    std::size_t parameters = 0;
    table.OnCompareFields = [&parameters](auto&&... arguments) {
        parameters = sizeof...(arguments);
    };
    openNumbers<Engine>(table, {2, 1});
    return std::to_string(parameters);
}

template <typename Engine>
std::string optionBytes()
{
    using Options = typename Engine::Options;
    return std::to_string(sizeof(Options)) + (std::is_signed_v<Options> ? " signed" : " unsigned");
}

template <typename Engine>
std::string copyFlagBytes()
{
    return std::to_string(sizeof(typename Engine::CopyFlags));
}

// CompareFieldValues of two values of type; the sign and whether FullCompare, false before,
// was set.
template <typename Engine>
std::string compared(const void* key, const void* value, db::TFieldType type)
{
    bool fullCompare = false;
    const int result = Engine::CompareFieldValues(key, value, type, 1024, 0, fullCompare);
    return std::to_string(result < 0 ? -1 : (result > 0 ? 1 : 0)) +
           (fullCompare ? " full" : " left");
}

template <typename Engine>
std::string bytesCompare()
{
    const char a[] = "ab";
    const char b[] = "cd";
    return compared<Engine>(a, b, db::ftBytes);
}

template <typename Engine>
std::string guidCompare()
{
    const char a[] = "{00000000-0000-0000-0000-00000000000A}";
    const char b[] = "{00000000-0000-0000-0000-00000000000B}";
    return compared<Engine>(a, b, db::ftGuid);
}

template <typename Engine>
std::string wideStringCompare()
{
    // The stored form: a byte count, then the UTF-16 units.
    const auto wide = [](char16_t c) {
        std::uint8_t bytes[6];
        const std::uint32_t count = 2;
        std::memcpy(bytes, &count, 4);
        std::memcpy(bytes + 4, &c, 2);
        return std::to_array(bytes);
    };
    const auto a = wide(u'a');
    const auto b = wide(u'b');
    return compared<Engine>(a.data(), b.data(), db::ftWideString);
}

// The types and sizes of the definitions a structure copy of W (WideString 10) and G (Guid 38)
// gives, and the type of a twin of a calculated WideString field.
template <typename Engine>
std::string copiedWideAndGuid()
{
    enginetest::RowDataSet source;
    source.FieldDefs().Add("W", db::ftWideString, 10);
    source.FieldDefs().Add("G", db::ftGuid, 38);
    TableOf<Engine> table;
    table.CopyStructure(&source, 0);
    std::string types;
    for (int i = 0; i < table.FieldDefs().Count(); ++i) {
        types += std::to_string(table.FieldDefs()[i].DataType()) + ":" +
                 std::to_string(table.FieldDefs()[i].Size()) + " ";
    }
    const db::TField calculated("C", db::ftWideString, 10, db::fkCalculated);
    const db::TField* twin = table.CloneField(calculated);
    return types + (twin != nullptr ? std::to_string(twin->DataType()) : "none");
}

template <typename Engine>
std::string keyOverWideStringField()
{
    enginetest::RowDataSet master;
    master.FieldDefs().Add("W", db::ftWideString, 10);
    master.Open();
    TableOf<Engine> table;
    openNumbers<Engine>(table, {});
    FieldListOf<Engine> list;
    return outcomeOf([&] {
        table.BuildFieldList(master, list, "W");
        return std::to_string(list.Count()) + " field";
    });
}

template <typename Engine>
std::string attachedFieldClones()
{
    TableOf<Engine> owner;
    owner.AddField(std::make_unique<db::TField>("N", db::ftInteger));
    TableOf<Engine> attached;
    attached.SetAttachedTo(&owner);
    return attached.FieldByName("N").Visible() ? "visible" : "hidden";
}

template <typename Engine>
std::string attachedDefaultFields()
{
    TableOf<Engine> owner;
    owner.FieldDefs().Add("N", db::ftInteger);
    TableOf<Engine> attached;
    attached.SetAttachedTo(&owner);
    attached.Open();
    return std::to_string(attached.FieldCount());
}

template <typename Engine>
std::string cursorAfterClose()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2, 3});
    table.Last();
    table.Close();
    return std::to_string(table.CursorPosition());
}

// A table of N kept in file through format.
template <typename Engine>
void makePersistent(TableOf<Engine>& table, typename Engine::Format& format,
                    const std::string& file)
{
    Engine::Prepare(format);
    table.SetPersistentFormat(&format);
    table.SetPersistentFile(file);
    table.SetPersistent(true);
}

inline bool exists(const std::string& file)
{
    return std::filesystem::exists(file);
}

// Whether the file exists when BeforeClose fires, and once the table was closed, or freed while
// open.
template <typename Engine, bool Freed>
std::string persistentSave()
{
    const testsupport::TempTree folder;
    const std::string file = folder.path("own.dat");
    typename Engine::Format format;
    std::string seen = "unseen";
    auto table = std::make_unique<TableOf<Engine>>();
    makePersistent<Engine>(*table, format, file);
    openNumbers<Engine>(*table, {1});
    table->BeforeClose = [&](db::TDataSet&) { seen = exists(file) ? "saved" : "not yet"; };
    if (Freed) {
        table.reset();
    } else {
        table->Close();
    }
    return seen + ", " + (exists(file) ? "saved" : "not saved");
}

template <typename Engine>
std::string persistentSaveOfAClosedTable()
{
    const testsupport::TempTree folder;
    typename Engine::Format format;
    TableOf<Engine> table;
    makePersistent<Engine>(table, format, folder.path("own.dat"));
    return outcomeOf([&] {
        table.SavePersistentFile();
        return std::string("nothing");
    });
}

// Persistent as the load of the table's own file, when it opens, sees it.
template <typename Engine>
std::string persistentDuringItsLoad()
{
    const testsupport::TempTree folder;
    const std::string file = folder.path("own.dat");
    typename Engine::Format format;
    Engine::Prepare(format);
    {
        TableOf<Engine> saved;
        openNumbers<Engine>(saved, {1});
        saved.SaveToFileUsingFormat(file, &format);
    }
    TableOf<Engine> table;
    makePersistent<Engine>(table, format, file);
    std::string seen;
    table.OnLoad = [&](db::TDataSet&, auto, platform::TStream*) {
        seen = table.Persistent() ? "on" : "off";
    };
    table.FieldDefs().Add("N", db::ftInteger);
    table.FieldDefs().Add("S", db::ftString, 10);
    table.Open();
    return seen;
}

// Refreshes while the filter is switched on and changed, and the records then shown.
template <typename Engine>
std::string filterChangeRefreshes()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2, 3});
    return refreshesAndRecords(table, [&] {
        table.SetFilter("N > 1");
        table.SetFilteredValue(true);
        table.SetFilter("N > 2");
    });
}

// The record shown after a rollback that took away a record inserted before the current one.
template <typename Engine>
std::string recordAfterRollback()
{
    TableOf<Engine> table;
    openVersioned<Engine>(table, {1, 2, 3});
    table.BeginTransaction();
    table.First();
    table.Insert();
    table.FieldByName("N").SetAsInteger(9);
    table.Post();
    table.Next();
    table.RollbackTransaction();
    return table.FieldByName("N").AsString();
}

// The slot of a record appended after a rollback took away one inserted in the transaction.
template <typename Engine>
std::string slotAfterRollback()
{
    TableOf<Engine> table;
    openVersioned<Engine>(table, {1});
    table.BeginTransaction();
    table.Append();
    table.Post();
    table.RollbackTransaction();
    table.Append();
    table.Post();
    const db::TBookmark bookmark = table.GetBookmark();
    std::int32_t slot = -1;
    std::memcpy(&slot, bookmark.data(), sizeof slot);
    return std::to_string(slot);
}

// Whether a record edited in a committed transaction keeps the version from before it.
template <typename Engine>
std::string versionAfterCommit()
{
    TableOf<Engine> table;
    openVersioned<Engine>(table, {1});
    table.BeginTransaction();
    editNumber(table, 2);
    table.CommitTransaction();
    auto& store = table.Store();
    return store.PriorVersionOf(store.SlotRecord(0)) != nullptr ? "kept" : "dropped";
}

// The records of an index selected after it missed a change, and the refreshes of the switch.
template <typename Engine>
std::string selectedIndexThatMissedAChange()
{
    TableOf<Engine> table;
    table.IndexDefs().Add("ByN", "N", 0);
    openNumbers<Engine>(table, {2, 1});
    table.SetEnableIndexes(false);
    appendNumber(table, 3);
    table.SetEnableIndexes(true);
    table.First();
    return refreshesAndRecords(table, [&] { table.SetIndexName("ByN"); });
}

template <typename Engine>
std::string repositionTargetAfterDelete()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2, 3});
    table.First();
    table.Next();
    table.Delete();
    return std::to_string(table.RepositionTarget());
}

// UpdateStatus after an edit is posted: without versioning, and of a record inserted with
// versioning in its first mode.
template <typename Engine>
std::string statusAfterEdits()
{
    TableOf<Engine> plain;
    openNumbers<Engine>(plain, {1});
    editNumber(plain, 5);
    TableOf<Engine> versioned;
    versioned.SetEnableVersioning(true);
    openNumbers<Engine>(versioned, {1});
    editNumber(versioned, 5);
    return std::to_string(plain.UpdateStatus()) + " " + std::to_string(versioned.UpdateStatus());
}

// Stores records of N as a table adds them without the insert state.
template <typename Table>
class RecordAdder : public Table
{
public:
    void Add(int value)
    {
        auto* record = this->Store().AllocateBuffer();
        this->StoreVariantInField(record, this->FieldByName("N"), db::Variant(value));
        try {
            this->InternalAddRecord(reinterpret_cast<db::TRecordBuffer>(record), true);
        } catch (...) {
            this->Store().FreeRecord(record, false);
            throw;
        }
        this->Store().FreeRecord(record, false);
    }
};

template <typename Engine>
std::string addedRecordUnderAUniqueIndex()
{
    RecordAdder<TableOf<Engine>> table;
    table.IndexDefs().Add("ByN", "N", db::ixUnique);
    openNumbers<Engine>(table, {1});
    return outcomeOf([&] {
        table.Add(1);
        return std::to_string(table.Store().SlotCount()) + " records";
    });
}

template <typename Engine>
std::string recNoSetFromTheFirstRecord()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2, 3});
    table.First();
    table.SetRecNo(3);
    return std::to_string(table.RecNo()) + (table.Bof() ? " bof" : " not bof");
}

template <typename Engine>
std::string locateOnACaseInsensitiveIndex()
{
    TableOf<Engine> table;
    table.IndexDefs().Add("ByS", "S", db::ixCaseInsensitive).CaseInsFields = "S";
    openNumbers<Engine>(table, {1});
    table.SetIndexName("ByS");
    return table.Locate("S", db::Variant("S1"), 0) ? "found" : "not found";
}

// Locate of S on the row order of 25 records while a case-insensitive index on S exists.
template <typename Engine>
std::string locateBesideAnIndexOnTheKey()
{
    TableOf<Engine> table;
    table.IndexDefs().Add("ByS", "S", db::ixCaseInsensitive).CaseInsFields = "S";
    openNumbers<Engine>(table, {});
    for (int value = 1; value <= 25; ++value) {
        appendNumber(table, value);
    }
    return table.Locate("S", db::Variant("S7"), 0) ? "found" : "not found";
}

// Opens table with one record, whose BCD field B holds value.
template <typename Engine>
void openOneBcd(TableOf<Engine>& table, double value)
{
    table.FieldDefs().Add("B", db::ftBCD, 4);
    table.Open();
    table.Append();
    table.FieldByName("B").SetAsFloat(value);
    table.Post();
}

template <typename Engine>
std::string locateOnABcdField()
{
    TableOf<Engine> table;
    openOneBcd<Engine>(table, 1.5);
    return table.Locate("B", db::Variant(1.5), 0) ? "found" : "not found";
}

// Locate of 0 and of 7 on a BCD field holding 0: an unconverted key keeps the zero bytes of a
// fresh key record, which read as 0.
template <typename Engine>
std::string locateOnABcdFieldHoldingZero()
{
    TableOf<Engine> table;
    openOneBcd<Engine>(table, 0);
    std::string result;
    for (const int sought : {0, 7}) {
        result += (result.empty() ? "" : ", ") + std::to_string(sought) +
                  (table.Locate("B", db::Variant(sought), 0) ? " found" : " not found");
    }
    return result;
}

// The current generation's copy flags beyond the first seven, as bits.
inline constexpr unsigned kKeepIndexesBit = 1u << 7;
inline constexpr unsigned kSkipFailuresBit = 1u << 8;
inline constexpr unsigned kTextAsWideBit = 1u << 9;
inline constexpr unsigned kWideAsUTF8Bit = 1u << 10;

// Those bits in a generation's copy flags: the older generation's eight bits hold none above
// the eighth.
template <typename Engine>
constexpr typename Engine::CopyFlags copyFlags(unsigned bits)
{
    return static_cast<typename Engine::CopyFlags>(bits);
}

// Rows of N with the values given.
inline void fillRows(enginetest::RowDataSet& rows, std::initializer_list<int> values)
{
    rows.FieldDefs().Add("N", db::ftInteger);
    rows.Open();
    for (const int value : values) {
        appendNumber(rows, value);
    }
}

// Index maintenance, as OnLoadRecord sees it, during a copy asked to keep the indexes.
template <typename Engine>
std::string indexMaintenanceDuringACopyKeepingIndexes()
{
    enginetest::RowDataSet rows;
    fillRows(rows, {1});
    TableOf<Engine> table;
    table.IndexDefs().Add("ByN", "N", 0);
    table.FieldDefs().Add("N", db::ftInteger);
    table.Open();
    std::string seen = "unseen";
    table.OnLoadRecord = [&](db::TDataSet&, bool&) { seen = table.EnableIndexes() ? "on" : "off"; };
    table.LoadFromDataSet(&rows, copyFlags<Engine>(kKeepIndexesBit));
    return seen;
}

// A copy asked to skip failures whose second of three records fails to post: the failure that
// ends it, if any, and the records the table then holds.
template <typename Engine>
std::string copySkippingAFailingPost()
{
    enginetest::RowDataSet rows;
    fillRows(rows, {1, 2, 3});
    TableOf<Engine> table;
    table.FieldDefs().Add("N", db::ftInteger);
    table.Open();
    table.BeforePost = [](db::TDataSet& dataSet) {
        if (dataSet.FieldByName("N").AsInteger() == 2) {
            throw platform::Exception("refused");
        }
    };
    const std::string outcome = outcomeOf([&] {
        table.LoadFromDataSet(&rows, copyFlags<Engine>(kSkipFailuresBit));
        return std::string("copied");
    });
    table.BeforePost = nullptr;
    return outcome + ", " + enginetest::Dump(table, "N");
}

// The text a String field gets from a WideString "árvíz" of a dataset that is no table, in a
// copy asked for wide texts as UTF-8: its UTF-8 bytes as characters, or the text.
template <typename Engine>
std::string wideTextCopiedAsUtf8()
{
    enginetest::RowDataSet rows;
    rows.FieldDefs().Add("T", db::ftWideString, 10);
    rows.Open();
    appendTexts(rows, "T", {"\xC3\xA1rv\xC3\xADz"});
    TableOf<Engine> table;
    table.FieldDefs().Add("T", db::ftString, 10);
    table.Open();
    table.LoadFromDataSet(&rows, copyFlags<Engine>(kWideAsUTF8Bit));
    return enginetest::Dump(table, "T");
}

// The type of the definition a structure copy asked for wide texts makes of a String.
template <typename Engine>
std::string structureCopyOfTextAsWide()
{
    enginetest::RowDataSet source;
    source.FieldDefs().Add("S", db::ftString, 10);
    TableOf<Engine> table;
    table.CopyStructure(&source, copyFlags<Engine>(kTextAsWideBit));
    return std::to_string(table.FieldDefs()[0].DataType());
}

// The count a record copy returns when OnLoadRecord refuses the second of three records, and
// the records the table then holds.
template <typename Engine>
std::string copyWithARefusedRecord()
{
    enginetest::RowDataSet source;
    source.FieldDefs().Add("N", db::ftInteger);
    source.Open();
    for (const int value : {1, 2, 3}) {
        appendNumber(source, value);
    }
    source.First();
    TableOf<Engine> table;
    table.FieldDefs().Add("N", db::ftInteger);
    table.Open();
    int offered = 0;
    table.OnLoadRecord = [&](db::TDataSet&, bool& accept) { accept = ++offered != 2; };
    int copied = 0;
    if constexpr (Engine::kOlder) {
        copied = table.CopyDataSetRecords(&source, &table, -1);
    } else {
        copied = table.CopyDataSetRecords(&source, &table, -1, false, false);
    }
    return std::to_string(copied) + " " + enginetest::Dump(table, "N");
}

// RecNo after a load that appends to an open table standing on its last record.
template <typename Engine>
std::string recNoAfterAnAppendingLoad()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2});
    typename Engine::Format format;
    Engine::Prepare(format);
    platform::TMemoryStream stream;
    table.SaveToStreamUsingFormat(stream, &format);
    stream.SetPosition(0);
    table.Last();
    format.sfDef &= ~Engine::kLoadDef;
    table.LoadFromStreamUsingFormat(stream, &format);
    return std::to_string(table.RecNo()) + " of " + std::to_string(table.RecordCount());
}

// A table whose first slot was freed and taken by a later record (N 4).
template <typename Engine>
void reuseTheFirstSlot(TableOf<Engine>& table)
{
    openNumbers<Engine>(table, {1, 2, 3});
    table.First();
    table.Delete();
    appendNumber(table, 4);
}

// That table after its indexes were rebuilt (a copy appending nothing rebuilds them).
template <typename Engine>
void rebuildWithAReusedSlot(TableOf<Engine>& table)
{
    reuseTheFirstSlot<Engine>(table);
    enginetest::RowDataSet empty;
    empty.FieldDefs().Add("N", db::ftInteger);
    table.LoadFromDataSet(&empty, Engine::kAppend);
}

template <typename Engine>
std::string rowOrderAfterARebuild()
{
    TableOf<Engine> table;
    rebuildWithAReusedSlot<Engine>(table);
    return enginetest::Dump(table, "N") +
           (table.Indexes().RowOrder().Sorted() ? " sorted" : " unsorted");
}

enum class RowOrder
{
    Appended,
    SlotReused,
    Rebuilt,
};

// Search progress reports while a delete of the last record finds it in the row order: as the
// appends left it, with a record appended into a freed slot, or rebuilt after that.
template <typename Engine, RowOrder Before>
std::string searchReportsOfADelete()
{
    // Outlives the table, whose close reports progress too.
    int reports = 0;
    TableOf<Engine> table;
    switch (Before) {
    case RowOrder::Appended:
        openNumbers<Engine>(table, {1, 2, 3});
        break;
    case RowOrder::SlotReused:
        reuseTheFirstSlot<Engine>(table);
        break;
    case RowOrder::Rebuilt:
        rebuildWithAReusedSlot<Engine>(table);
        break;
    }
    table.SetProgressFlags(0xFFFF);
    table.OnProgress = [&](db::TDataSet&, int, auto code) {
        reports += static_cast<int>(code) == 5 ? 1 : 0;
    };
    table.Last();
    table.Delete();
    return std::to_string(reports);
}

// A key search on an index of 25 records for the one key that the filter hides: where the
// search ends.
template <typename Engine>
std::string searchForAHiddenKey()
{
    TableOf<Engine> table;
    table.IndexDefs().Add("ByN", "N", 0);
    table.FieldDefs().Add("N", db::ftInteger);
    table.Open();
    for (int value = 1; value <= 25; ++value) {
        appendNumber(table, value);
    }
    table.SetFilter("N <> 5");
    table.SetFilteredValue(true);
    auto& store = table.Store();
    auto* key = store.AllocateRecord();
    table.StoreVariantInField(key, table.FieldByName("N"), db::Variant(5));
    int position = -1;
    bool found = false;
    table.Indexes().IndexByName("ByN")->FindKey(nullptr, key, false, true, position, found);
    store.FreeRecord(key, false);
    return (found ? "found at " : "not found, at ") + std::to_string(position);
}

// Calculations while a table with a record deleted under versioning counts its records after
// its indexes were rebuilt, and the count.
template <typename Engine>
std::string countWithADeletedRecord()
{
    TableOf<Engine> table;
    table.AddField(std::make_unique<db::TField>("N", db::ftInteger));
    table.AddField(std::make_unique<db::TField>("C", db::ftInteger, 0, db::fkCalculated));
    table.SetRecalcOnIndex(true);
    table.SetEnableVersioning(true);
    table.Open();
    for (const int value : {1, 2, 3}) {
        appendNumber(table, value);
    }
    table.First();
    table.Delete();
    enginetest::RowDataSet empty;
    empty.FieldDefs().Add("N", db::ftInteger);
    table.LoadFromDataSet(&empty, Engine::kAppend);
    int calculations = 0;
    table.OnCalcFields = [&](db::TDataSet&) { ++calculations; };
    const int count = table.RecordCount();
    return std::to_string(calculations) + " " + std::to_string(count);
}

// What the type sets and FieldDataSize say of WideString 10 and Guid 38.
template <typename Engine>
std::string wideStringAndGuidTypes()
{
    std::string text;
    for (const auto& [type, size] : {std::pair{db::ftWideString, 10}, std::pair{db::ftGuid, 38}}) {
        text += std::string(Engine::IsSupportedType(type) ? "supported" : "unsupported") +
                (Engine::IsShortOutOfLineType(type) ? " short" : "") + " " +
                std::to_string(Engine::FieldDataSize(type, size)) + ";";
    }
    return text;
}

// Opening a table of an Integer and a W of type.
template <typename Engine, db::TFieldType Type>
std::string layoutWith()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.FieldDefs().Add("W", Type, 38);
    return outcomeOf([&] {
        table.Open();
        return std::string("opened");
    });
}

template <typename Engine>
std::string fieldListBeyondItsLimit()
{
    db::TField field("A", db::ftInteger, 0, db::fkData);
    FieldListOf<Engine> list;
    return outcomeOf([&] {
        for (int i = 0; i <= Engine::kMaxFields; ++i) {
            list.AddField(&field, Engine::kDescendingOption);
        }
        const bool descending = list[list.Count() - 1].FieldOptions == Engine::kDescendingOption;
        return std::to_string(list.Count()) + " entries, the last " +
               (descending ? "descending" : "not descending");
    });
}

// A text comparison under a locale identifier the platform does not know (0x1234).
template <typename Engine>
std::string unknownLocale()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("T", db::ftString, 10);
    table.IndexDefs().Add("ByT", "T", 0);
    table.SetLocaleID(0x1234);
    table.Open();
    return outcomeOf([&] {
        appendTexts(table, "T", {"a", "b"});
        return std::string("compared");
    });
}

// A calculated field object between two data fields.
template <typename Engine>
std::string layoutFieldCount()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.FieldDefs().Add("B", db::ftInteger);
    table.AddField(std::make_unique<db::TField>("A", db::ftInteger, 0, db::fkData));
    table.AddField(std::make_unique<db::TField>("C", db::ftInteger, 0, db::fkCalculated));
    table.AddField(std::make_unique<db::TField>("B", db::ftInteger, 0, db::fkData));
    table.Open();
    return std::to_string(table.Store().LayoutFieldCount());
}

// A nullable N holding 2, null and 1, walked in an index on it.
template <typename Engine>
std::string nullOrder(db::TIndexOptions options, const char* descFields)
{
    TableOf<Engine> table;
    table.FieldDefs().Add("N", db::ftInteger);
    table.IndexDefs().Add("ByN", "N", options).DescFields = descFields;
    table.Open();
    for (const int value : {2, 0, 1}) {
        table.Append();
        if (value != 0) {
            table.FieldByName("N").SetAsInteger(value);
        }
        table.Post();
    }
    table.SetIndexName("ByN");
    return enginetest::Dump(table, "N");
}

template <typename Engine>
std::string nullsAscendingAndDescending()
{
    return nullOrder<Engine>(0, "") + ", " + nullOrder<Engine>(db::ixDescending, "N");
}

template <typename Engine>
std::string descendingWithoutDescFields()
{
    return nullOrder<Engine>(db::ixDescending, "");
}

// Appending A and a under a unique index on S whose definition asks for case-insensitivity and
// names no field for it.
template <typename Engine>
std::string caseInsensitiveWithoutCaseInsFields()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("S", db::ftString, 10);
    table.IndexDefs().Add("ByS", "S", db::ixUnique | db::ixCaseInsensitive);
    table.Open();
    return outcomeOf([&] {
        appendTexts(table, "S", {"A", "a"});
        return std::to_string(table.RecordCount()) + " records";
    });
}

// Writes into a record in the set-key state, as a descendant with a key buffer does.
template <typename Table>
class KeyWriter : public Table
{
public:
    std::string Write(int value)
    {
        auto* record = this->Store().AllocateRecord();
        this->SetRecordOverride(record);
        this->SetState(db::dsSetKey);
        std::string result = "written";
        try {
            this->FieldByName("N").SetAsInteger(value);
        } catch (const platform::Exception& e) {
            result = e.what();
        }
        this->SetState(db::dsBrowse);
        this->SetRecordOverride(nullptr);
        this->Store().FreeRecord(record, false);
        return result;
    }
};

template <typename Engine>
std::string writesInTheSetKeyState()
{
    KeyWriter<TableOf<Engine>> table;
    openNumbers<Engine>(table, {1});
    table.FieldByName("N").SetReadOnly(true);
    const std::string field = table.Write(5);
    table.FieldByName("N").SetReadOnly(false);
    table.SetReadOnly(true);
    return "read-only field: " + field + ", read-only table: " + table.Write(5);
}

// Prior after a Next found nothing visible behind the record shown, once that record was
// hidden too: the record Prior reaches.
template <typename Engine>
std::string priorOnceTheRecordShownIsHidden()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2, 3, 4, 5});
    std::set<int> hidden = {4, 5};
    table.SetOnFilterRecordEvent([&hidden](db::TDataSet& dataSet, bool& accept) {
        accept = hidden.count(dataSet.FieldByName("N").AsInteger()) == 0;
    });
    table.SetFilteredValue(true);
    table.First();
    table.MoveBy(2);
    table.Next();
    hidden = {3, 5};
    table.Prior();
    return table.FieldByName("N").AsString();
}

// Search progress reports while the last key of an index other than the current one changes,
// in tables of 10 and of 30 records.
template <typename Engine>
std::string searchReportsOfKeyEdits()
{
    std::string reports;
    for (const int records : {10, 30}) {
        // Outlives the table, whose close reports progress too.
        int count = 0;
        TableOf<Engine> table;
        table.IndexDefs().Add("ByN", "N", 0);
        openNumbers<Engine>(table, {});
        for (int value = 1; value <= records; ++value) {
            appendNumber(table, value);
        }
        table.SetProgressFlags(0xFFFF);
        table.OnProgress = [&](db::TDataSet&, int, auto code) {
            count += static_cast<int>(code) == 5 ? 1 : 0;
        };
        table.Last();
        editNumber(table, records + 1);
        reports += (reports.empty() ? "" : " ") + std::to_string(count);
    }
    return reports;
}

// Entries of the row order and of an index on N once they were rebuilt after a record was
// deleted under versioning.
template <typename Engine>
std::string entriesWithADeletedRecord()
{
    TableOf<Engine> table;
    table.IndexDefs().Add("ByN", "N", 0);
    openVersioned<Engine>(table, {1, 2, 3});
    table.First();
    table.Delete();
    enginetest::RowDataSet empty;
    empty.FieldDefs().Add("N", db::ftInteger);
    table.LoadFromDataSet(&empty, Engine::kAppend);
    return std::to_string(table.Indexes().RowOrder().Count()) + " " +
           std::to_string(table.Indexes().IndexByName("ByN")->Count());
}

template <typename Engine>
std::string rowOrderAfterAnEditWithMaintenanceOff()
{
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2});
    table.SetEnableIndexes(false);
    table.First();
    editNumber(table, 5);
    return table.Indexes().RowOrder().Sorted() ? "sorted" : "unsorted";
}

// Three indexes with index maintenance off: the entries of each after a delete.
template <typename Engine>
std::string deleteWithMaintenanceOff()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.FieldDefs().Add("B", db::ftInteger);
    table.IndexDefs().Add("ByA", "A", 0);
    table.IndexDefs().Add("ByB", "B", 0);
    table.Open();
    for (const int value : {1, 2, 3}) {
        table.Append();
        table.FieldByName("A").SetAsInteger(value);
        table.FieldByName("B").SetAsInteger(-value);
        table.Post();
    }
    table.SetEnableIndexes(false);
    table.First();
    table.Delete();
    std::string counts;
    for (int i = 0; i < table.Indexes().IndexCount(); ++i) {
        counts += std::to_string(table.Indexes()[i].Count());
    }
    return counts;
}

// The entries of an index on A, whose OnFilterIndex takes positive values, after 1 and -2 were
// appended, and after the 1 became -1.
template <typename Engine>
std::string onFilterIndexAtPosts()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("A", db::ftInteger);
    table.IndexDefs().Add("ByA", "A", 0);
    table.Open();
    table.OnFilterIndex = [](auto& dataSet, auto&, bool& accept) {
        accept = dataSet.FieldByName("A").AsInteger() > 0;
    };
    for (const int value : {1, -2}) {
        table.Append();
        table.FieldByName("A").SetAsInteger(value);
        table.Post();
    }
    const auto& index = *table.Indexes().IndexByName("ByA");
    const std::string appended = std::to_string(index.Count());
    table.First();
    table.Edit();
    table.FieldByName("A").SetAsInteger(-1);
    table.Post();
    return appended + " " + std::to_string(index.Count());
}

// The values a table of a WideString W gets from a table's String W.
template <typename Engine>
std::string savedIntoAWideStringField()
{
    TableOf<Engine> table;
    table.FieldDefs().Add("W", db::ftString, 10);
    table.Open();
    appendTexts(table, "W", {"abc"});
    enginetest::RowDataSet dest;
    dest.FieldDefs().Add("W", db::ftWideString, 10);
    dest.Open();
    if constexpr (Engine::kOlder) {
        table.SaveToDataSet(&dest);
    } else {
        table.SaveToDataSet(&dest, 0);
    }
    return enginetest::Dump(dest, "W");
}

// LoadedCompletely after a copy of both records of a source with a limit of 2, record by record
// (from a dataset that is no table) and from one store to another.
template <typename Engine>
std::string completeAtALimitOfAllRecords()
{
    enginetest::RowDataSet rows;
    rows.FieldDefs().Add("N", db::ftInteger);
    rows.Open();
    TableOf<Engine> source;
    openNumbers<Engine>(source, {});
    for (const int value : {1, 2}) {
        appendNumber(rows, value);
        appendNumber(source, value);
    }
    std::string result;
    for (db::TDataSet* from :
         {static_cast<db::TDataSet*>(&rows), static_cast<db::TDataSet*>(&source)}) {
        TableOf<Engine> table;
        table.FieldDefs().Add("N", db::ftInteger);
        table.Open();
        table.SetLoadLimit(2);
        table.LoadFromDataSet(from, 0);
        result += (result.empty() ? "" : ", ") + std::to_string(table.RecordCount()) +
                  (table.LoadedCompletely() ? " complete" : " incomplete");
    }
    return result;
}

// The records a table of N and S loads from its own save with the data fields' load flag off.
template <typename Engine>
std::string loadWithoutTheDataFlag()
{
    typename Engine::Format format;
    Engine::Prepare(format);
    platform::TMemoryStream stream;
    TableOf<Engine> table;
    openNumbers<Engine>(table, {1, 2});
    table.SaveToStreamUsingFormat(stream, &format);
    stream.SetPosition(0);
    format.sfData = 0;
    table.LoadFromStreamUsingFormat(stream, &format);
    return enginetest::Dump(table, "N;S");
}

// A format that counts its AfterLoad runs.
template <typename Engine>
class CountingFormat : public Engine::Format
{
public:
    void AfterLoad(typename Engine::CustomTable& table) override
    {
        ++AfterLoads;
        Engine::Format::AfterLoad(table);
    }
    int AfterLoads = 0;
};

// The AfterLoad runs of a load whose signature the format rejects in BeforeLoad.
template <typename Engine>
std::string afterLoadsOfAFailedBeforeLoad()
{
    TableOf<Engine> table;
    CountingFormat<Engine> format;
    Engine::Prepare(format);
    platform::TMemoryStream stream(std::vector<std::uint8_t>{'T', 'P', 'F', '1'});
    try {
        table.LoadFromStreamUsingFormat(stream, &format);
    } catch (const platform::Exception&) {
        return std::to_string(format.AfterLoads);
    }
    return "loaded";
}

template <typename Engine>
std::string version()
{
    return TableOf<Engine>::Version();
}

template <typename Engine>
struct Case
{
    const char* name;
    std::string (*run)();
    const char* current;
    const char* older;
};

template <typename Engine>
const Case<Engine> kCases[] = {
    // Field values and the field list.
    {"OptionsPerField", &optionBytes<Engine>, "1 unsigned", "4 signed"},
    {"EqualClassSetsFullCompare", &bytesCompare<Engine>, "0 left", "0 full"},
    {"GuidValuesCompare", &guidCompare<Engine>, "-1 full", "0 full"},
    {"WideStringValuesCompare", &wideStringCompare<Engine>, "-1 full", "0 full"},
    {"OnCompareFieldsParameters", &compareEventParameters<Engine>, "8", "7"},
    {"MergeOptionsInto", &offered<OffersMergeOptionsInto<FieldListOf<Engine>>>, "offered",
     "absent"},
    {"EntryOffsetAndFieldNo", &offered<EntriesKeepOffsets<FieldListOf<Engine>>>, "offered",
     "absent"},
    {"FieldAtOptionsAt", &offered<OffersFieldAt<FieldListOf<Engine>>>, "absent", "offered"},
    {"KeyOverAWideStringField", &keyOverWideStringField<Engine>, "1 field",
     "Can't index on field W"},
    {"WideStringAndGuidTypes", &wideStringAndGuidTypes<Engine>, "supported short 24;supported 39;",
     "unsupported 0;unsupported 0;"},
    {"LayoutOfAWideStringField", &layoutWith<Engine, db::ftWideString>, "opened",
     "Fielddef W (W) Datatype 24 not supported."},
    {"LayoutOfAGuidField", &layoutWith<Engine, db::ftGuid>, "opened",
     "Fielddef W (W) Datatype 35 not supported."},
    {"WideTextConversions", &offered<Engine::kWideTextConversions>, "offered", "absent"},
    {"FieldListBeyondItsLimit", &fieldListBeyondItsLimit<Engine>,
     "Too many fields. Please raise DMQ_MAX_FIELDS value.", "257 entries, the last descending"},
    {"UnknownLocale", &unknownLocale<Engine>, "Invalid locale.", "Invalid locale. 4660"},
    {"NullsAscendingAndDescending", &nullsAscendingAndDescending<Engine>, "- 1 2, 2 1 -",
     "- 1 2, - 2 1"},
    {"LayoutFieldCountWithACalculatedField", &layoutFieldCount<Engine>, "3", "2"},
    // Record versions and transactions.
    {"SlotAfterRollback", &slotAfterRollback<Engine>, "1", "2"},
    {"VersionAfterCommit", &versionAfterCommit<Engine>, "dropped", "kept"},
    {"RecordAfterRollback", &recordAfterRollback<Engine>, "1", "2"},
    // The table: definition, opening, closing, its own file.
    {"Version", &version<Engine>, "4.08b", "3.08"},
    {"SetOnFilterRecordOverridden",
     &offered<Descendant<TableOf<Engine>>::kOverridesSetOnFilterRecord>, "offered", "absent"},
    {"NeedsRecordChecks", &offered<OffersNeedsRecordChecks<TableOf<Engine>>>, "offered", "absent"},
    {"UpdateNeedsRecordChecks", &offered<OffersUpdateNeedsRecordChecks<TableOf<Engine>>>, "offered",
     "absent"},
    {"CallOnFilterRecord", &offered<Descendant<TableOf<Engine>>::kCallOnFilterRecord>, "offered",
     "absent"},
    {"AutoAddIndexes", &offered<OffersAutoAddIndexes<TableOf<Engine>>>, "offered", "absent"},
    {"AddTableIndex", &offered<OffersAddTableIndex<TableOf<Engine>>>, "offered", "absent"},
    {"AddTableIndexForStatuses", &offered<OffersAddTableIndexForStatuses<TableOf<Engine>>>,
     "offered", "absent"},
    {"DeleteTableIndex", &offered<OffersDeleteTableIndex<TableOf<Engine>>>, "offered", "absent"},
    {"AttachedTableOpensWithoutFieldObjects", &attachedDefaultFields<Engine>, "1", "0"},
    {"CursorPositionAfterClose", &cursorAfterClose<Engine>, "-1", "2"},
    {"OwnFileSavedOnClose", &persistentSave<Engine, false>, "saved, saved", "not yet, saved"},
    {"OwnFileSavedWhenFreed", &persistentSave<Engine, true>, "unseen, saved", "unseen, saved"},
    {"OwnFileOfAClosedTable", &persistentSaveOfAClosedTable<Engine>, "nothing",
     "Cannot perform this operation on a closed dataset"},
    {"PersistentWhileItsFileLoads", &persistentDuringItsLoad<Engine>, "off", "on"},
    {"CopiedWideStringAndGuid", &copiedWideAndGuid<Engine>, "24:10 35:38 24", "1:10 1:38 1"},
    {"AttachedFieldClones", &attachedFieldClones<Engine>, "visible", "hidden"},
    {"FilterChange", &filterChangeRefreshes<Engine>, "0 3", "2 3"},
    {"LargeIntDefault", &largeIntDefault<Engine>, "null", "5"},
    {"WritesInTheSetKeyState", &writesInTheSetKeyState<Engine>,
     "read-only field: written, read-only table: written",
     "read-only field: written, read-only table: Field N is read only"},
    {"SelectedIndexThatMissedAChange", &selectedIndexThatMissedAChange<Engine>, "0 1 2 3", "1 1 2"},
    // Visibility, editing, keys, copies.
    {"RecNoSetFromTheFirstRecord", &recNoSetFromTheFirstRecord<Engine>, "3 bof", "3 not bof"},
    {"CountWithADeletedRecord", &countWithADeletedRecord<Engine>, "0 2", "2 2"},
    {"PriorOnceTheRecordShownIsHidden", &priorOnceTheRecordShownIsHidden<Engine>, "2", "4"},
    {"StatusAfterEdits", &statusAfterEdits<Engine>, "1 1", "0 2"},
    {"AddedRecordUnderAUniqueIndex", &addedRecordUnderAUniqueIndex<Engine>,
     "Duplicate index value. Operation aborted.", "2 records"},
    {"RepositionTargetAfterDelete", &repositionTargetAfterDelete<Engine>, "-1", "1"},
    {"LocateOnACaseInsensitiveIndex", &locateOnACaseInsensitiveIndex<Engine>, "found", "not found"},
    {"LocateBesideAnIndexOnTheKey", &locateBesideAnIndexOnTheKey<Engine>, "found", "not found"},
    {"LocateOnABcdField", &locateOnABcdField<Engine>, "found", "not found"},
    {"LocateOnABcdFieldHoldingZero", &locateOnABcdFieldHoldingZero<Engine>, "0 found, 7 not found",
     "0 found, 7 found"},
    {"SortByFields", &offered<OffersSortByFields<TableOf<Engine>>>, "offered", "absent"},
    {"CopyFlagBytes", &copyFlagBytes<Engine>, "2", "1"},
    {"SaveToDataSetFlags", &offered<SavesToDataSetWithFlags<TableOf<Engine>>>, "offered", "absent"},
    {"CopyDataSetRecordsFlags", &offered<CopiesWithFailureAndWideFlags<TableOf<Engine>>>, "offered",
     "absent"},
    {"CopyWithARefusedRecord", &copyWithARefusedRecord<Engine>, "2 1 3", "3 1 3"},
    {"IndexMaintenanceDuringACopyKeepingIndexes",
     &indexMaintenanceDuringACopyKeepingIndexes<Engine>, "on", "off"},
    {"CopySkippingAFailingPost", &copySkippingAFailingPost<Engine>, "copied, 1 3", "refused, 1"},
    {"WideTextCopiedAsUtf8", &wideTextCopiedAsUtf8<Engine>, "\xC4\x82\xCB\x87rv\xC4\x82\xC2\xADz",
     "\xC3\xA1rv\xC3\xADz"},
    {"StructureCopyOfTextAsWide", &structureCopyOfTextAsWide<Engine>, "24", "1"},
    {"SavedIntoAWideStringField", &savedIntoAWideStringField<Engine>, "abc", "-"},
    {"CompleteAtALimitOfAllRecords", &completeAtALimitOfAllRecords<Engine>,
     "2 complete, 2 complete", "2 incomplete, 2 incomplete"},
    // Filters.
    {"UnknownFilterNodeClass", &unknownFilterNodeClass<Engine>,
     "iClass Out of range (7), NOT of it iClass Out of range (7)", "empty, NOT of it True"},
    // Indexes and the stream-format framework.
    {"IndexStatusSet", &offered<OffersStatusSet<IndexOf<Engine>>>, "offered", "absent"},
    {"CreateFromIndexDef",
     &offered<OffersCreateFromIndexDef<IndexOf<Engine>, typename Engine::CustomTable>>, "offered",
     "absent"},
    {"IxDescendingWithoutDescFields", &descendingWithoutDescFields<Engine>, "- 1 2", "- 2 1"},
    {"IxCaseInsensitiveWithoutCaseInsFields", &caseInsensitiveWithoutCaseInsFields<Engine>,
     "2 records", "Duplicate index value. Operation aborted."},
    {"EntriesWithADeletedRecord", &entriesWithADeletedRecord<Engine>, "2 2", "3 3"},
    {"RowOrderAfterARebuild", &rowOrderAfterARebuild<Engine>, "2 3 4 sorted", "4 2 3 unsorted"},
    {"SearchReportsOfADelete", &searchReportsOfADelete<Engine, RowOrder::Rebuilt>, "0", "1"},
    {"SearchReportsOfADeleteBeforeARebuild", &searchReportsOfADelete<Engine, RowOrder::Appended>,
     "0", "0"},
    {"SearchReportsOfADeleteFromAReusedSlot", &searchReportsOfADelete<Engine, RowOrder::SlotReused>,
     "0", "1"},
    {"SearchForAHiddenKey", &searchForAHiddenKey<Engine>, "not found, at 5", "not found, at 25"},
    {"SearchReportsOfKeyEdits", &searchReportsOfKeyEdits<Engine>, "4 3", "5 3"},
    {"DeleteWithIndexMaintenanceOff", &deleteWithMaintenanceOff<Engine>, "200", "222"},
    {"RowOrderAfterAnEditWithMaintenanceOff", &rowOrderAfterAnEditWithMaintenanceOff<Engine>,
     "sorted", "unsorted"},
    {"OnFilterIndexAtPosts", &onFilterIndexAtPosts<Engine>, "2 2", "1 0"},
    {"AfterLoadsOfAFailedBeforeLoad", &afterLoadsOfAFailedBeforeLoad<Engine>, "1", "0"},
    {"RecNoAfterAnAppendingLoad", &recNoAfterAnAppendingLoad<Engine>, "1 of 4", "2 of 4"},
    {"LoadWithoutTheDataFlag", &loadWithoutTheDataFlag<Engine>, "-:- -:-", "1:s1 2:s2"},
};

} // namespace generations::differences
