# Where a plug-in's own files are, for the scripts that build, pack and check
# it. Sourced, with `root` set to the top of the tree.
#
# A plug-in lives in the folder whose CMakeLists.txt adds it with
# notavo_add_plugin: mergearticulations/ for the merge, plugins/<folder>/ for
# the others. The merge's user guide and changelog are docs/user-guide.md and
# CHANGELOG.md; every other plug-in keeps its own beside its code, as
# user-guide.md and CHANGELOG.md. The licence (LICENSE) and the notices of
# the run-time code (THIRD-PARTY-NOTICES.txt) are the tree's, given to each
# plug-in under its own name.

# The plug-in's folder, relative to the top of the tree; empty when no folder
# adds it.
plugin_source_folder() {  # NAME
  (cd "$root" && grep -l "^[[:space:]]*notavo_add_plugin($1\([[:space:]]\|\$\)" \
     mergearticulations/CMakeLists.txt plugins/*/CMakeLists.txt 2>/dev/null | head -1 | xargs -r dirname)
}

plugin_guide() {  # NAME
  if [ "$1" = MergeArticulations ]; then echo "$root/docs/user-guide.md"; else echo "$root/$(plugin_source_folder "$1")/user-guide.md"; fi
}

plugin_changelog() {  # NAME
  if [ "$1" = MergeArticulations ]; then echo "$root/CHANGELOG.md"; else echo "$root/$(plugin_source_folder "$1")/CHANGELOG.md"; fi
}

# The notices as the plug-in's zip carries them: about its own DLL.
plugin_notices() {  # NAME
  sed "s/MergeArticulations\.dll/$1.dll/g" "$root/THIRD-PARTY-NOTICES.txt"
}

# The licence as the plug-in's zip carries it: its copyright line names the
# plug-in's product (its menu text).
plugin_licence() {  # PRODUCT
  sed "s/^Copyright \([0-9]*\) the .* developers\$/Copyright \1 the ${1//&/\\&} developers/" "$root/LICENSE"
}

# The top entry of a changelog: "## [VERSION] - DATE" of a release, or
# "## [VERSION] - unreleased" while it is being written.
changelog_top_entry() {  # FILE
  grep -m1 '^## \[' "$1" | tr -d '\r'
}

# Whether the top entry is a dated release of VERSION.
changelog_released() {  # FILE VERSION
  [[ "$(changelog_top_entry "$1")" =~ ^"## ["$2"] - "[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]]
}
