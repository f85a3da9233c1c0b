#!/usr/bin/env bash
# Checks the include lines against the layers: toolkit and library headers
# stay inside their adapter folders, and nothing reaches into the interface.
root=${1:?source root}
cd "$root" || exit 2
failed=0
check() {  # pattern, allowed-path regex, message
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' "$1" \
           libraries platform AppLogic metadata tagging folders interface app tests bench fuzz 2>/dev/null \
         | grep -vE "^($2)" || true)
  if [ -n "$hits" ]; then
    echo "$3:"
    echo "$hits"
    failed=1
  fi
}
# The gallery and list benchmarks drive the real panels offscreen; the
# topology fuzz target reads through the map widget's own reader.
check '^\s*#\s*include\s*[<"]Q[A-Za-z]*(/|>|")' 'interface/|platform/qt/|app/|tests/interface/|tests/platform/qt/|tests/ui/|bench/gallery/|bench/lists/' \
  'Qt included outside interface/ and platform/qt/'
check '^\s*#\s*include\s*[<"]exiv2/' 'platform/exiv2/|tests/platform/exiv2/|bench/' \
  'exiv2 included outside platform/exiv2/'
check '^\s*#\s*include\s*[<"]sqlite3\.h' 'platform/sqlite/|tests/platform/sqlite/' \
  'sqlite3 included outside platform/sqlite/'
check '^\s*#\s*include\s*"interface/' 'interface/|app/|tests/interface/|tests/ui/|bench/gallery/|bench/lists/|fuzz/TopologyFuzz.cpp' \
  'interface/ included from outside it'
if [ $failed -eq 0 ]; then echo "layering: ok"; fi
exit $failed
