#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Note F1 of the refined analysis on the held-out validation recordings (whole pieces, and the
# held-out soundfont), scored as the development corpus is.
#   training/validate.sh DATA CLI [eval.py]
set -euo pipefail
data=$1 cli=$2 eval=${3:-../shared/corpus/eval.py}
/usr/bin/python3 "$eval" "$data/val" "$cli -q --analysis refined -o {mid} {wav}" --out "$data/val-out"
