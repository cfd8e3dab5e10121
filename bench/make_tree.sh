#!/bin/bash
# Writes a synthetic disc tree for BM_ReadDiscTree: TOP top-level folders, each holding 99
# subfolders, and 10 small files in every folder, so TOP=100 gives 10,000 folders and 100,000
# files. Names mix ASCII and Hungarian accented letters.
#
# usage: make_tree.sh OUTPUT_FOLDER TOP
# OUTPUT_FOLDER must not exist; the tree is built beside it and renamed into place when whole.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 OUTPUT_FOLDER TOP" >&2
    exit 2
fi
out=$1
top=$2
if [ -e "$out" ]; then
    echo "$out exists" >&2
    exit 1
fi
work="$out.partial"
rm -rf "$work"
mkdir -p "$work"

fill() {
    # Ten files of a few bytes: each holds its own name.
    for f in 0 1 2 3 4 5 6 7 8 9; do
        case $f in
        0 | 5) name="Fénykép_$f.jpg" ;;
        1 | 6) name="dokumentum-$f.txt" ;;
        2 | 7) name="Zene $f.mp3" ;;
        3 | 8) name="árvíztűrő_$f.doc" ;;
        *) name="setup$f.exe" ;;
        esac
        printf '%s\n' "$name" >"$1/$name"
    done
}

# Builtins only inside the loops (printf -v, redirections) and one mkdir per top folder: a fork
# per folder would take minutes.
for ((t = 0; t < top; t++)); do
    printf -v folder '%s/Mappa_%03d' "$work" "$t"
    subs=()
    for ((s = 0; s < 99; s++)); do
        printf -v sub '%s/Alkönyvtár %02d' "$folder" "$s"
        subs+=("$sub")
    done
    mkdir "$folder" "${subs[@]}"
    fill "$folder"
    for sub in "${subs[@]}"; do
        fill "$sub"
    done
done

mv "$work" "$out"
