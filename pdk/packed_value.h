// Values inside packed host records: every record that crosses the host
// boundary is packed to single bytes and little-endian, so a field may sit at
// any address. ReadPacked and WritePacked are the one way to read or write
// such a field by its byte offset; they copy bytes instead of dereferencing a
// misaligned pointer, which the sanitizer build rightly refuses. Unpacked is
// the one way to hand a field, named as a member, to code that takes its
// arguments by reference.
//
// The host and every build of this project are little-endian (x86 and x86-64),
// so the bytes are copied as they stand.
#ifndef PDK_PACKED_VALUE_H
#define PDK_PACKED_VALUE_H

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace pdk {

// The value of type T stored at `offset` bytes into `record`. The caller keeps
// offset + sizeof(T) inside the record.
template <typename T>
T ReadPacked(const void* record, size_t offset) {
    static_assert(std::is_trivially_copyable<T>::value, "a packed field is plain bytes");
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// Stores `value` at `offset` bytes into `record`, under the same bound.
template <typename T>
void WritePacked(void* record, size_t offset, T value) {
    static_assert(std::is_trivially_copyable<T>::value, "a packed field is plain bytes");
    std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// A copy of a packed field, for code that binds its arguments to references
// (a reference to a misaligned field is undefined): Unpacked(entry.flags).
template <typename T>
T Unpacked(T value) {
    return value;
}

}  // namespace pdk

#endif
