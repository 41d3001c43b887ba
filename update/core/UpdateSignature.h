#pragma once
// The installer's detached Ed25519 signature: 64 bytes over the installer's exact bytes, made
// with the vendor's private key and checked against the public key shipped beside the
// program. Both travel as one line of base64.

#include <cstddef>
#include <string_view>

// The largest key or signature text accepted (base64 of 64 bytes is 88 characters).
inline constexpr std::size_t kMaxSignatureText = 1024;

// True only when signatureText (base64 of 64 bytes) is a valid signature of data by the key in
// publicKeyText (base64 of 32 bytes). Blanks and line breaks around either text are ignored;
// anything else that is not exactly such a text fails.
bool VerifyUpdateSignature(std::string_view data, std::string_view signatureText, std::string_view publicKeyText);
