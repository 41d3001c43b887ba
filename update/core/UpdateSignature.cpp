/*
 * Checks a detached signature with libsodium. Both texts are trimmed and decoded into arrays of
 * exact size before the data is verified. A failure at either stage gives the same false, so the
 * caller cannot tell a malformed key from a wrong signature.
 */
#include "update/core/UpdateSignature.h"

#include <sodium.h>

#include <array>

namespace {

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Decodes base64 that must give exactly out.size() bytes.
template <std::size_t N>
bool DecodeExactly(std::string_view text, std::array<unsigned char, N>& out)
{
    text = Trimmed(text);
    if (text.empty() || text.size() > kMaxSignatureText)
        return false;
    std::size_t length = 0;
    const char* end = nullptr;
    // More than N bytes make the decoder fail. The null argument names no characters to skip, so a
    // line break inside the text is not tolerated.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return false;
    // Decoding can succeed with too few bytes or with text left over, so both are checked.
    return length == N && end == text.data() + text.size();
}

} // namespace

bool VerifyUpdateSignature(std::string_view data, std::string_view signatureText, std::string_view publicKeyText)
{
    // An already initialised library returns 1, which is no failure.
    if (sodium_init() < 0)
        return false;
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    if (!DecodeExactly(signatureText, signature) || !DecodeExactly(publicKeyText, publicKey))
        return false;
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                       data.size(), publicKey.data())
           == 0;
}
