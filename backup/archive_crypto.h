#pragma once
// The hash and the cipher every MPQ archive uses for its name hashes and its encrypted
// tables. A restore reads the tables of two archives with them, without the archive
// library.

#include <cstdint>
#include <string>

// What a name is hashed for: the hash table slot, the two check hashes stored in the
// table, or an encryption key.
enum class NameHash : uint32_t { kTableOffset = 0, kNameA = 1, kNameB = 2, kFileKey = 3 };

// The name's hash of that kind; letters count without case and "/" as "\".
uint32_t hashName(const std::string& name, NameHash kind);

// Decrypts `count` little-endian 32-bit words in place with `key`.
void decryptWords(uint32_t* words, size_t count, uint32_t key);
