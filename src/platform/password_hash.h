// Password hashing for stored passwords: Argon2id through libsodium. Hashing costs tens
// of milliseconds and a deliberate amount of memory, so callers keep it off the loop.
#pragma once

#include <cstddef>
#include <string>

namespace jade {

struct PasswordHashCost {
  unsigned long long passes = 2;
  size_t memory_bytes = 19u << 20;
};

// Initialises libsodium; call once before any other function here.
void InitPasswordHashing();

// "$argon2id$..." text; throws std::runtime_error when memory runs out.
std::string HashPassword(const std::string& password, const PasswordHashCost& cost);
bool IsPasswordHash(const std::string& stored);
bool VerifyPasswordHash(const std::string& stored_hash, const std::string& password);

// A random password of the given length from letters and digits (for new operator accounts).
std::string RandomPassword(size_t length);

}  // namespace jade
