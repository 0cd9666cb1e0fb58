#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every tracked source file names its licence in an SPDX line: the first
# line, or the second after a #! line, is
#   // SPDX-License-Identifier: MIT      (C++)
#   # SPDX-License-Identifier: MIT       (scripts, CMake, make, Python)
#   .\" SPDX-License-Identifier: MIT     (the manual page)
# Source files are those of these kinds and every file that starts with #!;
# data (the fuzz corpus, the picture), the texts (README, LICENSE,
# packaging/) and JSON, which has no comments, are not.
#   tests/spdx_test.sh        (from the top of the repository)
# Status 0: passed, 1: failed, 77: skipped (the reason is printed).
set -uo pipefail

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: not a git work tree, so which files are tracked is unknown"
  exit 77
fi

checked=0 failures=0
while IFS= read -r -d '' file; do
  [[ -f $file ]] || continue
  case $file in
    *.cpp | *.h | *.cmake | *.sh | *.bash | *.py | *.1.in | CMakeLists.txt | */CMakeLists.txt | \
      Makefile) ;;
    *)
      start=""
      IFS= read -r -n 2 start <"$file" || true
      [[ $start == '#!' ]] || continue
      ;;
  esac
  checked=$((checked + 1))
  line=$(head -n 1 "$file")
  [[ $line == '#!'* ]] && line=$(sed -n 2p "$file")
  case $line in
    '// SPDX-License-Identifier: MIT' | '# SPDX-License-Identifier: MIT' | \
      '.\" SPDX-License-Identifier: MIT') ;;
    *)
      echo "FAILED: $file has no SPDX line at its top"
      failures=$((failures + 1))
      ;;
  esac
done < <(git ls-files -z)

((failures == 0)) && echo "passed: $checked source files"
((failures == 0 && checked > 0))
