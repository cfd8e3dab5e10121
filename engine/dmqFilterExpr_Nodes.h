#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DB.h"
#include "engine/dmqFilterExpr.h"
#include "engine/dmqGeneration.h"

// The compiled tree shared by the filter parser and its evaluator. Classes and operators keep the
// platform's numbers, which the evaluation errors show.
namespace DMQ_NAMESPACE {

enum : int
{
    nodeUnary = 1,
    nodeBinary = 2,
    nodeCompare = 3,
    nodeField = 4,
    nodeConst = 5,
    nodeFunc = 10,
    nodeListElem = 11,
};

enum : int
{
    canISBLANK = 1,
    canNOTBLANK = 2,
    canEQ = 3,
    canNE = 4,
    canGT = 5,
    canLT = 6,
    canGE = 7,
    canLE = 8,
    canNOT = 9,
    canAND = 10,
    canOR = 11,
    canFIELD = 13,
    canCONST = 14,
    canADD = 16,
    canSUB = 17,
    canMUL = 18,
    canDIV = 19,
    canLIKE = 30,
    canIN = 31,
    canFUNC = 35,
    canLISTELEM = 36,
};

// Fast forms of the tree that give the same results as the general one.
enum class TdmqFastForm
{
    None,
    // A SmallInt, Integer, Word or AutoInc field compared with an integer constant.
    IntFieldConst,
};

struct TdmqFilterNode
{
    int NodeClass = 0;
    int Operator = 0;
    // The type the parser's checks see; ftUnknown where it has none.
    db::TFieldType DataType = db::ftUnknown;

    // Field.
    int FieldHandle = -1;
    std::string FieldName;

    // Constant: the type code and the value it evaluates to. While the parser may still give it
    // another type, ConstPending is set and ConstSource holds the text it converts from.
    int ConstCode = 0;
    db::Variant ConstValue;
    bool ConstPending = false;
    bool ConstIsNull = false;
    std::string ConstSource;

    // Compare: case flag and partial length in characters.
    bool CaseInsensitive = false;
    int PartialLength = 0;

    // Function: the name as written.
    std::string FunctionName;

    // Unary: Left. Binary and compare: Left, Right. Function and list: Items, in order.
    std::unique_ptr<TdmqFilterNode> Left;
    std::unique_ptr<TdmqFilterNode> Right;
    std::vector<std::unique_ptr<TdmqFilterNode>> Items;

    // Always yields a Boolean, never null (comparisons, LIKE, IN, IS, and NOT, AND, OR of such).
    bool Predicate = false;
    TdmqFastForm Fast = TdmqFastForm::None;
    std::int32_t FastConstant = 0;
};

// One step of a filter's fast form: the predicate tree in prefix order, with its integer
// comparisons read through FilterFieldInteger and no variants. Both operands of AND and OR are
// evaluated, as in the tree, except that a right operand made of integer comparisons alone is
// skipped once the left one decides: it cannot fail, so skipping it changes nothing.
struct TdmqFilterStep
{
    enum class Kind : std::uint8_t
    {
        Compare,
        And,
        Or,
        Not,
        // Any other predicate, evaluated by the tree.
        General,
    };
    Kind StepKind = Kind::General;
    // Compare: bit 0 accepts a field value below the constant, bit 1 equal, bit 2 above.
    std::uint8_t Accepts = 0;
    // And, Or: the right operand holds no General step.
    bool RightSkippable = false;
    int FieldHandle = -1;
    // Compare: the field's type as compiled.
    db::TFieldType FieldType = db::ftUnknown;
    std::int32_t Constant = 0;
    // And, Or: the right operand's first step; the left one's follows this step.
    int Right = 0;
    const TdmqFilterNode* Node = nullptr;
};

// EvaluateFilterNode.
db::Variant EvaluateFilterNode(const TdmqFilterNode& node, TdmqFilterFieldAccess& access);
// The value of a Predicate node, without a variant.
bool EvaluateFilterPredicate(const TdmqFilterNode& node, TdmqFilterFieldAccess& access);

} // namespace DMQ_NAMESPACE
