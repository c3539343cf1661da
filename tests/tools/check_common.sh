# Shared by the tools' check scripts (sourced): a failure is printed and
# remembered in $status, which the script answers at its end.
status=0

fail() {
  echo "FAILED: $*"
  status=1
}

same_as_expected() {  # actual-file expected-file
  if ! cmp -s "$1" "$2"; then
    fail "$1 differs from $2"
    diff "$2" "$1" | head -40
  fi
}

# A file that the tool must fail to read: mode 000. Root reads it anyway, so a
# test run as root runs the tool as an unprivileged user for that case, from
# copies in a folder that user may enter (run_unprivileged.sh); elsewhere the
# prefix is empty.
as_unprivileged=()
if [ "$(id -u)" = 0 ]; then
  as_unprivileged=(bash "$(dirname "${BASH_SOURCE[0]}")/run_unprivileged.sh")
fi
# Whether that case can run here; if not, says why, and the test goes on
# without it.
unprivileged_case_runs() {
  [ ${#as_unprivileged[@]} -eq 0 ] && return 0
  local reason
  if reason=$("${as_unprivileged[@]}" true 2>&1); then
    return 0
  fi
  echo "skipped the unreadable-file case: $reason"
  return 1
}
unreadable_file() {  # path
  printf 'secret' > "$1"
  chmod 000 "$1"
}
