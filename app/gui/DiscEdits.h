#pragma once

class QLineEdit;

namespace app {

// Most characters typed into a disc's number and label edits.
inline constexpr int kDiscNumberLength = 6;
inline constexpr int kDiscLabelLength = 64;

// The warning of the new-disc and disc-change dialogs when another disc has the label given.
inline constexpr const char* kDiscLabelClashText =
    "Ön által megadott azonosítóval (\"Nyilvántartott lemez címke\") már van lemez az "
    "adatbázisban!\rLehetséges, hogy a lemez már fel lett véve, vagy csak az azonosító "
    "egyezik.\rKérem adjon más azonosítót.";

// Limits typing in a disc's number and label edits to kDiscNumberLength and kDiscLabelLength
// characters. Unlike an edit's maximum length this limits typing only: a text that the program
// puts into the edit is taken whole, as the platform's edits take it.
void limitDiscTyping(QLineEdit& number, QLineEdit& label);

} // namespace app
