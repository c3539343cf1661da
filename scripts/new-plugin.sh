#!/usr/bin/env bash
# Makes a new plug-in from the template, in one command:
#   scripts/new-plugin.sh NAME "Menu text"
# NAME is the library's name (NAME.so, NAME.dll) and the C++ prefix of its
# classes: a letter, then letters and digits, starting upper-case (for
# example CentreArticulations). The plug-in goes to plugins/<name in lower
# case>/ and its first test to tests/plugins/<name in lower case>/, both copied
# from plugins/template/ and tests/plugins/template/ with the names replaced,
# and both folders are added to the builds. The new plug-in does what the
# template does (it moves the selection's articulations back over their
# notes) until you change its run; it builds in the three builds, runs in
# notavo-sim, and its test passes.
#   --root DIR   work in the tree at DIR instead of this one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --root ]; then
  root=$(cd "$2" && pwd)
  shift 2
fi
usage() { echo "usage: new-plugin.sh [--root DIR] NAME \"Menu text\"" >&2; exit 2; }
[ $# = 2 ] || usage
name=$1 menu=$2
[[ "$name" =~ ^[A-Z][A-Za-z0-9]*$ ]] ||
  { echo "new-plugin: NAME must be a letter, then letters and digits, upper-case first: $name" >&2; exit 2; }
[ "$name" != TemplatePlugin ] || { echo "new-plugin: TemplatePlugin is the template's own name" >&2; exit 2; }
# The menu text goes into C and CMake strings and a resource script, and the
# host shows at most 64 bytes of it.
[[ "$menu" =~ ^[][A-Za-z0-9\ \'\,\.\(\)\&:+-]+$ ]] ||
  { echo "new-plugin: the menu text may hold letters, digits, spaces and ' , . ( ) & : + - [ ] only" >&2; exit 2; }
[ ${#menu} -le 64 ] || { echo "new-plugin: the menu text is longer than the host's 64 bytes" >&2; exit 2; }

folder=$(tr '[:upper:]' '[:lower:]' <<< "$name")
upper=$(tr '[:lower:]' '[:upper:]' <<< "$name")
for dir in "$root/plugins/$folder" "$root/tests/plugins/$folder"; do
  [ ! -e "$dir" ] || { echo "new-plugin: $dir exists already" >&2; exit 1; }
done

# Copies a template folder with every name replaced, files and contents.
copy_template() {  # from to
  mkdir -p "$2"
  for file in "$1"/*; do
    local base
    base=$(basename "$file")
    sed -e "s|plugins/template/|plugins/$folder/|g" \
        -e "s|PLUGINS_TEMPLATE_|PLUGINS_${upper}_|g" \
        -e "s|template_run|${folder}_run|g" \
        -e "s|template_tests|${folder}_tests|g" \
        -e "s|test_template\.cpp|test_${folder}.cpp|g" \
        -e "s|KQ Template Plugin|$menu|g" \
        -e "s|TemplatePlugin|$name|g" \
        "$file" > "$2/${base/template/$folder}"
  done
}
copy_template "$root/plugins/template" "$root/plugins/$folder"
copy_template "$root/tests/plugins/template" "$root/tests/plugins/$folder"
echo "add_subdirectory($folder)" >> "$root/plugins/CMakeLists.txt"
echo "add_subdirectory($folder)" >> "$root/tests/plugins/CMakeLists.txt"

cat <<DONE
new plug-in $name ("$menu"):
  plugins/$folder/        plugin.cpp (its menu item), run.h and run.cpp (what it does), CMakeLists.txt
  tests/plugins/$folder/  test_$folder.cpp, its first test
Build and test it:
  cmake --preset dev && cmake --build --preset dev --target $name ${folder}_tests notavo-sim
  ctest --preset dev -R ${folder}_tests
Run it over the example score:
  build/dev/tools/notavo-sim examples/merge-example.json build/dev/plugins/$folder/$name.so
DONE
