#!/usr/bin/env bash
# Runs scripts/new-plugin.sh in a scratch tree that holds the template and
# the two CMake lists it extends, and checks what it makes: the two folders
# with every template name and text replaced (the description and menu text
# too, in the build, the guide and the changelog), the folders added to the
# builds, and refusals of bad names, of texts the host cannot show whole and
# of a plug-in that exists. (The template itself
# builds and passes its test in every build; the script's copies differ from
# it only in these names.)
# Usage: check_new_plugin.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1 work=$2
status=0
fail() {
  echo "FAILED: $*"
  status=1
}
rm -rf "$work"
mkdir -p "$work/plugins" "$work/tests/plugins"
cp -r "$source_dir/plugins/template" "$work/plugins/"
cp -r "$source_dir/tests/plugins/template" "$work/tests/plugins/"
cp "$source_dir/plugins/CMakeLists.txt" "$work/plugins/"
cp "$source_dir/tests/plugins/CMakeLists.txt" "$work/tests/plugins/"
script=$source_dir/scripts/new-plugin.sh

description="Centres every articulation & its neighbour over the note."
bash "$script" --root "$work" CentreArticulations "KQ Centre Articulations" "$description" > "$work/made.txt" ||
  fail "exit code $?"
for file in plugins/centrearticulations/{CMakeLists.txt,plugin.cpp,run.h,run.cpp,user-guide.md,CHANGELOG.md} \
            tests/plugins/centrearticulations/{CMakeLists.txt,test_centrearticulations.cpp,test_centrearticulations_sweep.cpp}; do
  [ -f "$work/$file" ] || fail "no $file"
done
leftovers=$(grep -rn -i 'template' "$work/plugins/centrearticulations" "$work/tests/plugins/centrearticulations")
[ -z "$leftovers" ] || fail "template names left: $leftovers"
grep -qF 'MENU_TEXT "KQ Centre Articulations"' "$work/plugins/centrearticulations/CMakeLists.txt" ||
  fail "the menu text is not the plug-in's"
grep -qF "DESCRIPTION \"$description\"" "$work/plugins/centrearticulations/CMakeLists.txt" ||
  fail "the description is not the plug-in's"
template_description=$(sed -n 's/^[[:space:]]*DESCRIPTION "\(.*\)"$/\1/p' "$work/plugins/template/CMakeLists.txt")
grep -rnF "$template_description" "$work/plugins/centrearticulations" && fail "the template's description is left"
[ "$(head -1 "$work/plugins/centrearticulations/user-guide.md")" = "# KQ Centre Articulations: user guide" ] ||
  fail "the guide is not headed with the menu text"
grep -qF "$description" "$work/plugins/centrearticulations/user-guide.md" || fail "the guide does not give the description"
grep -qF "KQ Centre Articulations" "$work/plugins/centrearticulations/CHANGELOG.md" || fail "the changelog is not the plug-in's"
grep -qF 'notavo_add_plugin(CentreArticulations' "$work/plugins/centrearticulations/CMakeLists.txt" ||
  fail "the library is not named CentreArticulations"
grep -qF 'NOTAVO_PLUGIN_PATH_CentreArticulations' "$work/tests/plugins/centrearticulations/test_centrearticulations.cpp" ||
  fail "the test does not load the new plug-in"
for list in plugins tests/plugins; do
  [ "$(tail -1 "$work/$list/CMakeLists.txt")" = "add_subdirectory(centrearticulations)" ] ||
    fail "$list/CMakeLists.txt does not add the new folder"
done

refused() {  # what, arguments
  local what=$1
  shift
  bash "$script" --root "$work" "$@" > /dev/null 2>&1 && fail "$what was accepted"
}
refused "a plug-in that exists" CentreArticulations "Again" "Again."
refused "a name in lower case" centre "KQ Centre" "Centres."
refused "a name with a dash" Centre-Articulations "KQ Centre" "Centres."
refused "a menu text with a quote" Quoted 'KQ "Quoted"' "Quotes."
refused "a menu text over 64 bytes" Long "$(printf 'x%.0s' $(seq 1 65))" "Fine."
refused "a description over 64 bytes" Long "KQ Long" "$(printf 'x%.0s' $(seq 1 65))"
refused "a description with a semicolon" Semi "KQ Semi" "Moves; then centres."
refused "no description" Bare "KQ Bare"
[ $status = 0 ] && echo "new-plugin.sh: the template copied under the new names"
exit $status
