// A shared library that exports nothing a host looks for.
int LibraryWithoutExportsAnswer() { return 0; }
