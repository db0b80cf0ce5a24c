/*
 * Computes the SHA-1 digest of a byte string with OpenSSL's one-shot EVP_Digest call and returns
 * it as lowercase hexadecimal text, or an error when OpenSSL fails.
 */
#include "vantu/sha1.hpp"

#include <openssl/evp.h>

#include <array>

namespace vantu::sha1 {

Result<std::string, ChainedError> hex_digest(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // Any digest length other than 20 bytes counts as a failure, so a successful result is always 40
  // characters.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1 ||
      size != 20) {
    return fail("cannot compute a SHA-1 digest");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  // Each byte gives two digits, high nibble first: 0xA5 becomes "a5".
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace vantu::sha1
