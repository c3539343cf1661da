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
