/*
 * Checks VerifyUpdateSignature against real libsodium signatures. The fixture makes a new key pair
 * for each test, and Sign returns the detached signature of some data as Base64 text, the form in
 * which the function takes both signature and public key. One test covers what must be accepted,
 * the other changes the data, the key or the texts one at a time.
 */
#include <sodium.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "update/core/UpdateSignature.h"

namespace {

std::string Base64(const unsigned char* bytes, std::size_t size)
{
    // The macro's length includes room for the NUL that sodium_bin2base64 writes.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating NUL
    return text;
}

class UpdateSignatureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // sodium_init returns 1 when the library is already initialized, as in the second test of
        // a process, so only negative results are failures.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_public.data(), m_secret.data());
        m_publicText = Base64(m_public.data(), m_public.size());
    }
    std::string Sign(const std::string& data) const
    {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                             data.size(), m_secret.data());
        return Base64(signature.data(), signature.size());
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
    std::string m_publicText;
    // The explicit length carries the text past the NUL in the middle. A verifier that treated the
    // data as a C string would see only the first line.
    const std::string m_data = std::string("#!/bin/sh\n\0installer bytes", 27);
};

TEST_F(UpdateSignatureTest, AcceptsTheSignatureOfTheExactBytes)
{
    EXPECT_TRUE(VerifyUpdateSignature(m_data, Sign(m_data), m_publicText));
    // One line as the server stores it, and a key file with its line break.
    EXPECT_TRUE(VerifyUpdateSignature(m_data, Sign(m_data) + "\n", m_publicText + "\r\n"));
}

TEST_F(UpdateSignatureTest, RefusesChangedBytesAnotherKeyAndBrokenTexts)
{
    const std::string signature = Sign(m_data);
    std::string tampered = m_data;
    // One flipped bit is enough to make the signature invalid.
    tampered[3] ^= 1;
    EXPECT_FALSE(VerifyUpdateSignature(tampered, signature, m_publicText));
    EXPECT_FALSE(VerifyUpdateSignature(m_data + "x", signature, m_publicText));

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> otherPublic{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> otherSecret{};
    crypto_sign_keypair(otherPublic.data(), otherSecret.data());
    EXPECT_FALSE(VerifyUpdateSignature(m_data, signature, Base64(otherPublic.data(), otherPublic.size())));

    // Besides empty and cut texts these include extra characters at the end, a character outside
    // the Base64 alphabet and a blank in the middle. Only a line break at the end is tolerated.
    for (const std::string& broken : {std::string(), std::string("\n"), signature.substr(0, 40), signature + "AAAA",
                                      "!" + signature.substr(1), signature.substr(0, 44) + " " + signature.substr(44)})
        EXPECT_FALSE(VerifyUpdateSignature(m_data, broken, m_publicText)) << broken;
    EXPECT_FALSE(VerifyUpdateSignature(m_data, signature, m_publicText.substr(0, 40)));
    // The signature is valid Base64 but decodes to 64 bytes, while a public key has 32.
    EXPECT_FALSE(VerifyUpdateSignature(m_data, signature, signature));
}

} // namespace
