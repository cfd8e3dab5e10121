#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/DB.h"
#include "engine/dmqGeneration.h"
#include "platform/Streams.h"

// The stream-format framework: a format turns a table's field definitions, index definitions and
// records into bytes and back. The table drives it through two runs (RunFormatSave,
// RunFormatLoad); the format switches the table's filter, master/detail link, index maintenance
// and persistence off for a run and back on afterwards. Concrete formats override the steps
// that write and read the bytes.
namespace DMQ_NAMESPACE {

class TdmqCustomMemTable;
class TdmqCustomStreamFormat;

inline constexpr const char* SNoFormat = "No format specified.";

// Each flag-set property is a set of its own members.
using TdmqStreamFlags = std::uint8_t;
inline constexpr TdmqStreamFlags sfSaveData = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadData = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveCalculated = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadCalculated = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveLookup = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadLookup = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveNonVisible = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadNonVisible = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveBlobs = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadBlobs = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveDef = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadDef = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveIndexDef = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadIndexDef = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveFiltered = 1 << 0;
inline constexpr TdmqStreamFlags sfSaveIgnoreRange = 1 << 0;
inline constexpr TdmqStreamFlags sfSaveIgnoreMasterDetail = 1 << 0;
inline constexpr TdmqStreamFlags sfSaveDeltas = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadDeltas = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveDontFilterDeltas = 1 << 0;
inline constexpr TdmqStreamFlags sfSaveAppend = 1 << 0;
inline constexpr TdmqStreamFlags sfSaveInsert = 1 << 1;
inline constexpr TdmqStreamFlags sfSaveFieldKind = 1 << 0;
inline constexpr TdmqStreamFlags sfLoadFieldKind = 1 << 1;
inline constexpr TdmqStreamFlags sfLoadFromStart = 1 << 1;

// dataSet is the table; the handler writes the compressed form of the first stream into the
// second, resp. the decompressed form.
using TdmqOnCompress = std::function<void(db::TDataSet& dataSet, platform::TStream& unCompressed,
                                          platform::TStream& compressed)>;
using TdmqOnDeCompress = std::function<void(db::TDataSet& dataSet, platform::TStream& compressed,
                                            platform::TStream& deCompressed)>;
using TdmqFormatNotifyEvent = std::function<void(TdmqCustomStreamFormat& sender)>;

// The base of all formats. A format holds no data between runs: the stream references are set
// by the table for one run, the work stream lives for one run, the maps are rebuilt by each.
// One format may serve several tables, one run at a time.
//
// What a before-step changes (controls, store lock, filter, link, persistence, index
// maintenance) is recorded as it goes; the after-step, or the before-step's own failure, undoes
// exactly that, so a run that fails anywhere leaves the table as it found it and the store
// unlocked.
class TdmqCustomStreamFormat
{
public:
    TdmqCustomStreamFormat();
    TdmqCustomStreamFormat(const TdmqCustomStreamFormat&) = delete;
    TdmqCustomStreamFormat& operator=(const TdmqCustomStreamFormat&) = delete;
    virtual ~TdmqCustomStreamFormat();

    // Copies the fifteen flag sets.
    void Assign(const TdmqCustomStreamFormat& source);

    // GetFormatVersion; assigning it has no effect.
    std::string Version() { return GetFormatVersion(); }
    void SetVersion(const std::string&) {}

    TdmqStreamFlags sfData = sfSaveData | sfLoadData;
    TdmqStreamFlags sfCalculated = 0;
    TdmqStreamFlags sfLookup = 0;
    TdmqStreamFlags sfNonVisible = sfSaveNonVisible | sfLoadNonVisible;
    TdmqStreamFlags sfBlobs = sfSaveBlobs | sfLoadBlobs;
    TdmqStreamFlags sfDef = sfSaveDef | sfLoadDef;
    TdmqStreamFlags sfIndexDef = sfSaveIndexDef | sfLoadIndexDef;
    TdmqStreamFlags sfFiltered = sfSaveFiltered;
    TdmqStreamFlags sfIgnoreRange = sfSaveIgnoreRange;
    TdmqStreamFlags sfIgnoreMasterDetail = sfSaveIgnoreMasterDetail;
    TdmqStreamFlags sfDeltas = 0;
    TdmqStreamFlags sfDontFilterDeltas = 0;
    TdmqStreamFlags sfAppend = 0;
    TdmqStreamFlags sfFieldKind = sfSaveFieldKind;
    TdmqStreamFlags sfFromStart = sfLoadFromStart;

    TdmqOnCompress OnCompress;
    TdmqOnDeCompress OnDeCompress;
    TdmqFormatNotifyEvent OnBeforeSave;
    TdmqFormatNotifyEvent OnAfterSave;
    TdmqFormatNotifyEvent OnBeforeLoad;
    TdmqFormatNotifyEvent OnAfterLoad;

    // Not owned; set by the table for one run.
    platform::TStream* TargetStream() const { return m_targetStream; }
    void SetTargetStream(platform::TStream* stream) { m_targetStream = stream; }
    // The target stream, or an owned memory stream while a compression event is assigned.
    platform::TStream* WorkStream() const { return m_workStream; }
    // Drops both references, freeing an owned work stream.
    void ClearStreams();

    // Per table field: its own index when saved, else -1.
    const std::vector<int>& SaveMap() const { return m_saveMap; }
    // Per stream column: the index of the field that receives it, else -1.
    const std::vector<int>& LoadMap() const { return m_loadMap; }

    virtual std::string GetFormatVersion() { return "1.00"; }
    virtual void DetermineSaveFields(TdmqCustomMemTable& table);
    virtual void BeforeSave(TdmqCustomMemTable& table);
    virtual void SaveDef(TdmqCustomMemTable&) {}
    virtual void SaveData(TdmqCustomMemTable&) {}
    virtual void SaveSequence(TdmqCustomMemTable& table);
    virtual void AfterSave(TdmqCustomMemTable& table);
    // The display name of every table field, in field order.
    virtual void ListStreamFields(TdmqCustomMemTable& table, std::vector<std::string>& names,
                                  bool secondPass);
    virtual void DetermineLoadFields(TdmqCustomMemTable& table, bool secondPass);
    // The base leaves the column unmapped.
    virtual void MapStreamField(TdmqCustomMemTable&, const std::string&, bool, int&, int, int) {}
    virtual void BeforeLoad(TdmqCustomMemTable& table);
    virtual void LoadDef(TdmqCustomMemTable&) {}
    virtual void LoadData(TdmqCustomMemTable&) {}
    // Raises EMemTableError "Couldnt determine field count for load." when the second mapping
    // yields no column.
    virtual void LoadSequence(TdmqCustomMemTable& table);
    virtual void AfterLoad(TdmqCustomMemTable& table);
    // Gives back what a failed BeforeLoad took (store lock, controls, the table's load
    // settings, progress), without the rest of AfterLoad.
    void AbandonLoad(TdmqCustomMemTable& table);

protected:
    std::vector<int> m_saveMap;
    std::vector<int> m_loadMap;

protected:
    // Undoes what BeforeSave switched, as far as it got, and frees an owned work stream.
    void UndoSaveSwitches(TdmqCustomMemTable& table);

private:
    // The switches a before-step has made so far.
    struct RunState
    {
        bool ControlsDisabled = false;
        bool StoreLocked = false;
        bool WasFiltered = false;
        bool FilterSwitchedOff = false;
        bool MasterDetailSwitchedOff = false;
        bool TableSettingsSaved = false;
        bool Persistent = false;
        bool EnableIndexes = true;
        bool WritesUnchecked = false;
        bool ProgressStarted = false;
        bool HasBookmark = false;
        db::TBookmark Bookmark;
    };
    void UndoLoadSwitches(TdmqCustomMemTable& table);
    // Clears the run and gives back the controls, the progress and the work stream.
    void EndLoadRun(TdmqCustomMemTable& table, const RunState& run);

    platform::TStream* m_targetStream = nullptr;
    platform::TStream* m_workStream = nullptr;
    std::unique_ptr<platform::TMemoryStream> m_ownedWorkStream;
    RunState m_run;
};

} // namespace DMQ_NAMESPACE
