/*
 * Makes and checks self-describing Argon2id hash texts with libsodium, and draws random passwords
 * from its generator.
 */
#include "platform/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace jade {

void InitPasswordHashing() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string HashPassword(const std::string& password, const PasswordHashCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), cost.passes, cost.memory_bytes) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool IsPasswordHash(const std::string& stored) { return stored.rfind("$argon2id$", 0) == 0; }

bool VerifyPasswordHash(const std::string& stored_hash, const std::string& password) {
  // STRBYTES counts the closing NUL, so a text of that size or more cannot be one of these hashes.
  if (!IsPasswordHash(stored_hash) || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  // Salt and cost are read from the stored text, so hashes made at another cost still verify.
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::string RandomPassword(size_t length) {
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  // The alphabet omits the look-alikes l, o, I, O, 0 and 1; the -1 keeps its closing NUL from
  // being drawn.
  for (size_t i = 0; i < length; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

}  // namespace jade
