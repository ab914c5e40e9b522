#!/bin/sh
# Fails when the library holds a writable object with static storage: a
# symbol in .data or .bss (nm types B, b, D, d, G, g, S, s). Constants
# live in read-only sections and pass, and so do the virtual tables and type
# information of classes, which are only relocated ("d" in
# .data.rel.ro of position-independent code).
# Usage: no_mutable_globals.sh NM LIBRARY
set -eu
nm=$1
library=$2
writable=$("$nm" -C --defined-only "$library" | awk 'NF >= 3 && $2 ~ /^[BbDdGgSs]$/' |
    grep -Ev ' (vtable|typeinfo|typeinfo name|VTT) for ' || true)
if [ -n "$writable" ]; then
    echo "writable objects with static storage in $library:"
    echo "$writable"
    exit 1
fi
echo "no writable objects with static storage in $library"
