// SHA-1 digests (FIPS 180-4) through OpenSSL's EVP interface. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::sha1 {

// The digest of the bytes as 40 lowercase hexadecimal digits.
Result<std::string, ChainedError> hex_digest(std::string_view bytes);

}  // namespace vantu::sha1
