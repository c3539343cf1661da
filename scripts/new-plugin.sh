#!/usr/bin/env bash
# Makes a new plug-in from the template, in one command:
#   scripts/new-plugin.sh NAME "Menu text" "Description"
# NAME is the library's name (NAME.so, NAME.dll) and the C++ prefix of its
# classes: a letter, then letters and digits, starting upper-case (for
# example CentreArticulations). The plug-in goes to plugins/<name in lower
# case>/ and its first test to tests/plugins/<name in lower case>/, both copied
# from plugins/template/ and tests/plugins/template/ with the names replaced,
# and both folders are added to the builds. The menu text and the
# description (what the host shows beside the menu item, and the DLL's file
# description) replace the template's own; each may hold at most the host's
# 64 bytes. The plug-in's own user guide and changelog come with it
# (plugins/<folder>/user-guide.md, CHANGELOG.md), for its release zip. The
# new plug-in does what the template does (it moves the selection's
# articulations back over their notes and says how many it moved) until you
# change its run; it builds in the three builds, runs in notavo-sim, and its
# table test and fault sweep pass.
#   --root DIR   work in the tree at DIR instead of this one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --root ]; then
  root=$(cd "$2" && pwd)
  shift 2
fi
usage() { echo "usage: new-plugin.sh [--root DIR] NAME \"Menu text\" \"Description\"" >&2; exit 2; }
[ $# = 3 ] || usage
name=$1 menu=$2 description=$3
[[ "$name" =~ ^[A-Z][A-Za-z0-9]*$ ]] ||
  { echo "new-plugin: NAME must be a letter, then letters and digits, upper-case first: $name" >&2; exit 2; }
[ "$name" != TemplatePlugin ] || { echo "new-plugin: TemplatePlugin is the template's own name" >&2; exit 2; }
# The texts go into C and CMake strings, sed replacements and a resource
# script, and the host shows at most 64 bytes of each (the build checks the
# same when it is configured).
check_text() {  # what, text
  [[ "$2" =~ ^[][A-Za-z0-9\ \'\,\.\(\)\&:+-]+$ ]] ||
    { echo "new-plugin: the $1 may hold letters, digits, spaces and ' , . ( ) & : + - [ ] only" >&2; exit 2; }
  [ ${#2} -le 64 ] || { echo "new-plugin: the $1 has ${#2} bytes, more than the host's 64" >&2; exit 2; }
}
check_text "menu text" "$menu"
check_text description "$description"

folder=$(tr '[:upper:]' '[:lower:]' <<< "$name")
upper=$(tr '[:lower:]' '[:upper:]' <<< "$name")
for dir in "$root/plugins/$folder" "$root/tests/plugins/$folder"; do
  [ ! -e "$dir" ] || { echo "new-plugin: $dir exists already" >&2; exit 1; }
done

# The template's description, as its CMakeLists.txt gives it.
template_description=$(sed -n 's/^[[:space:]]*DESCRIPTION "\(.*\)"$/\1/p' "$root/plugins/template/CMakeLists.txt")
[ -n "$template_description" ] || { echo "new-plugin: no DESCRIPTION in plugins/template/CMakeLists.txt" >&2; exit 1; }

# The texts as sed replacements: "&" would stand for the matched text.
menu_replacement=${menu//&/\\&}
description_replacement=${description//&/\\&}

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
        -e "s|test_template|test_${folder}|g" \
        -e "s|KQ Template Plugin|$menu_replacement|g" \
        -e "s|$template_description|$description_replacement|g" \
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
  plugins/$folder/
    plugin.cpp (its menu item), run.h and run.cpp (what it does), CMakeLists.txt,
    user-guide.md and CHANGELOG.md (for its release zip: rewrite the guide for musicians)
  tests/plugins/$folder/
    test_$folder.cpp (a table test), test_${folder}_sweep.cpp (the fault sweep)
Build what you need (the plug-in, its tests, notavo-sim, notavo-validate) and test it:
  bash scripts/build-plugin.sh $name
  ctest --preset dev -R ${folder}_tests
Run it over the example score, and validate it:
  build/dev/tools/notavo-sim examples/articulations-example.json build/dev/plugins/$folder/$name.so
  build/dev/tools/notavo-validate build/dev/plugins/$folder/$name.so
DONE
