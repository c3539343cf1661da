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

# A file that the tool must fail to read: mode 000. Root reads it anyway, so
# a test run as root runs the tool as an unprivileged user for that case
# (the prefix in $as_unprivileged; empty otherwise).
as_unprivileged=()
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  as_unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
unreadable_file() {  # path
  printf 'secret' > "$1"
  chmod 000 "$1"
}
