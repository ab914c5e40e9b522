#!/usr/bin/env bash
# Each part of rectool (a folder of src/rectool) includes only itself and
# the parts below it, as this table allows; a new part, or a new edge, is
# added here on purpose. Prints every include that the table does not allow.
#   includes_only_parts_below.sh SRC_RECTOOL_DIR
set -euo pipefail
cd "$1"

declare -A below=(
    [output]=""
    [timeline]="output"
    [station]="timeline output"
    [model]="timeline output"
    [report]="model station timeline output"
    [page]="model station timeline output"
    [export]="station timeline output"
    [export/table]="export station timeline output"
    [export/txt]="export station timeline output"
    [export/mseed]="export station timeline output"
    [export/sac]="export station timeline output"
    [export/run]="export/table export/txt export/mseed export/sac export station timeline output"
    [stationxml]="station timeline output"
    [archive]="export/mseed export report model station timeline output"
    [cli]="archive report page export/run export/table export/txt export/mseed export/sac export stationxml model station timeline output"
)

status=0
while IFS= read -r -d '' file; do
    part=$(dirname "$file")
    part=${part#./}
    if [ -z "${below[$part]+set}" ]; then
        echo "$file: the folder $part is no part of the table"
        status=1
        continue
    fi
    while IFS= read -r included; do
        other=$(dirname "$included")
        [ "$other" = "$part" ] && continue
        case " ${below[$part]} " in
        *" $other "*) ;;
        *)
            echo "$file includes rectool/$included: $part may not use $other"
            status=1
            ;;
        esac
    done < <(sed -n 's|^#include "rectool/\(.*\)"$|\1|p' "$file")
done < <(find . -name '*.h' -print0 -o -name '*.cpp' -print0)
exit "$status"
