// Leaks one block on purpose. The dev build's tests expect LeakSanitizer to
// report it: if leak checking were switched off (ASAN_OPTIONS=detect_leaks=0,
// or an environment where it cannot run), this probe would pass in silence
// and the test that runs it fails.
#include <cstdlib>

namespace {
void* volatile held = nullptr;
}

int main() {
    held = malloc(64);
    held = nullptr;  // the only reference is gone: a leak at exit
    return 0;
}
