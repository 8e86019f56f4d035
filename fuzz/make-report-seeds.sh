#!/usr/bin/env bash
# Makes the report target's seeds from the sample reports of the package's tests
# (tests/package/data/reports/*.report): the program those tests debug, the error at
# their address, then the report as it is.  The seeds are committed; run this again
# after a sample report changes.
#
#   fuzz/make-report-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reports=$here/../tests/package/data/reports
corpus=$here/corpus/fuzz_report
for report in "$reports"/*.report; do
  name=$(basename "$report" .report)
  {
    printf 'U 1 C:\\demo\\main.cpp|C:\\demo\\util.cpp\n'
    printf 'L 0x401000 0x10 1 1 10\nL 0x401010 0x10 1 1 20\n'
    printf 'L 0x402000 0x10 1 2 5\nL 0x402010 0x10 1 2 7\n'
    printf 'T 0x402004 table_write() + 0x4\nT 0x402014 fill_table() + 0x4\n'
    printf 'T 0x401004 main() + 0x4\nT 0x401018 main() + 0x18\n'
    printf 'A 0x401014\nR\n'
    cat "$report"
  } >"$corpus/file-$name"
done
