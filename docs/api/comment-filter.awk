# Doxygen input filter for the public headers: the tree writes its comments
# with //, and Doxygen reads only ///. A block of // lines directly above a
# declaration becomes that declaration's /// documentation; a // comment at
# the end of a declaration's line becomes ///< documentation of it; a macro
# definition counts as a declaration. A header's opening comment becomes the
# file's documentation. Other comments (before a blank line or another
# preprocessor line) stay plain. Line numbers are kept.
function flush(as_doc,    i) {
  for (i = 1; i <= n; i++) {
    line = held[i]
    if (as_doc && line !~ /^[[:space:]]*\/\/\//) sub(/\/\//, "///", line)
    print line
  }
  n = 0
}
/^[[:space:]]*\/\// { if (n == 0) block_start = NR; held[++n] = $0; next }
{
  code = $0
  # A macro definition is a declaration; other preprocessor lines are not.
  is_declaration = code !~ /^[[:space:]]*$/ && (code !~ /^[[:space:]]*#/ || code ~ /^[[:space:]]*#[[:space:]]*define[[:space:]]/) &&
                   code !~ /^[[:space:]]*}/ && code !~ /^[[:space:]]*(public|private|protected):/
  # The opening comment of a header describes the file: the file is then
  # documented, and so its macros, constants and free functions are in the
  # reference and warned about when they lack a comment.
  if (n > 0 && block_start == 1) {
    held[n] = held[n] " \\file"
    flush(1)
  }
  flush(is_declaration)
  # A trailing comment on a declaration's line (not inside a string).
  if (code ~ /[;{},][[:space:]]+\/\/ / && code !~ /"[^"]*\/\/[^"]*"/) sub(/[[:space:]]+\/\/ /, "  ///< ", code)
  print code
}
END { flush(0) }
