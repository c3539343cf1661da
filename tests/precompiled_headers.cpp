// The one source of notavo_test_headers, the target whose precompiled header
// (GoogleTest's and the standard library's most used headers) every test
// program reuses. It is built only for that header and never run.
int main() { return 0; }
