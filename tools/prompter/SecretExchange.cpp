/*
 * Implements the prompter's half of a Diffie-Hellman secret exchange with libgcrypt. The
 * constructor draws a random 256-bit private exponent and computes the public value 2^x mod p over
 * a fixed 1536-bit prime. receive() finds the keyring's public value on the "public=" line of its
 * text message and turns the shared value into a 16-byte key with an HMAC-SHA256
 * extract-and-expand step. send() always writes the protocol line and this side's public value. It
 * adds the secret, padded and encrypted with AES-128-CBC under a fresh IV, only once the key
 * exists, so receive() must succeed before any secret can go out.
 */
#include "SecretExchange.h"

#include <QStringList>

#include <gcrypt.h>

namespace {

// Marks a message as belonging to this protocol: receive() requires a line equal to it, and send()
// writes it first.
const char *const kProtocol = "[sx-aes-1]";
// Length of the derived key in bytes, the key size of AES-128.
constexpr int kKeyLength = 16;
// AES block size in bytes; the padding and the IV are both sized by it.
constexpr int kBlock = 16;

// RFC 3526, group 5: the 1536-bit MODP group, generator 2.
const char *const kPrime =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF";
// 1536 bits divided by 8: the width to which the shared value is left-padded, so both sides hash
// the same byte string.
constexpr int kPrimeBytes = 192;

// Writes a number as unsigned big-endian bytes. The first print call, with a null buffer, only
// asks for the length; the second fills an array of exactly that size. A width of 0 keeps the
// minimal encoding, while a 190-byte value with width 192 gets two zero bytes in front.
QByteArray bytesOf(gcry_mpi_t number, int width = 0)
{
    size_t length = 0;
    gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &length, number);
    QByteArray bytes(qsizetype(length), '\0');
    gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char *>(bytes.data()), length, &length, number);
    // The shared secret is as long as the prime, leading zeros included.
    if (bytes.size() < width)
        bytes.prepend(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

// Opens a SHA-256 handle in HMAC mode, sets the key, feeds the data and copies the 32-byte digest
// out before closing, because the pointer from gcry_md_read belongs to the handle.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    gcry_md_hd_t md = nullptr;
    gcry_md_open(&md, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC);
    gcry_md_setkey(md, key.constData(), size_t(key.size()));
    gcry_md_write(md, data.constData(), size_t(data.size()));
    const QByteArray digest(reinterpret_cast<const char *>(gcry_md_read(md, GCRY_MD_SHA256)), 32);
    gcry_md_close(md);
    return digest;
}

// HKDF-SHA256 without salt or info (RFC 5869): one block is enough for a 16-byte key.
QByteArray hkdf(const QByteArray &input)
{
    // Extract step: with no salt, the HMAC key is 32 zero bytes, the hash length.
    const QByteArray pseudoRandomKey = hmacSha256(QByteArray(32, '\0'), input);
    // Expand step: the first output block is HMAC(PRK, empty info followed by 0x01), cut to the 16
    // bytes the cipher needs.
    return hmacSha256(pseudoRandomKey, QByteArray(1, '\x01')).left(kKeyLength);
}

} // namespace

// Keeps libgcrypt's types out of the header; owned through m_numbers and freed in the destructor.
struct SecretExchange::Numbers
{
    gcry_mpi_t prime = nullptr;
    // This side's private exponent, kept in secure memory for the object's lifetime because
    // receive() needs it again.
    gcry_mpi_t secret = nullptr;
};

SecretExchange::SecretExchange()
    : m_numbers(new Numbers)
{
    // Initialises libgcrypt; the null argument sets no minimum version.
    gcry_check_version(nullptr);
    gcry_mpi_scan(&m_numbers->prime, GCRYMPI_FMT_HEX, kPrime, 0, nullptr);
    // The exponent is allocated in secure memory and then filled with 256 strong random bits.
    m_numbers->secret = gcry_mpi_snew(256);
    gcry_mpi_randomize(m_numbers->secret, 256, GCRY_STRONG_RANDOM);
    gcry_mpi_t generator = gcry_mpi_set_ui(nullptr, 2);
    gcry_mpi_t publicKey = gcry_mpi_new(1536);
    // Public value = 2^secret mod prime. Only its bytes are kept, so both temporary numbers are
    // released right after.
    gcry_mpi_powm(publicKey, generator, m_numbers->secret, m_numbers->prime);
    // Written at its minimal length, without the padding that the shared value gets.
    m_public = bytesOf(publicKey);
    gcry_mpi_release(publicKey);
    gcry_mpi_release(generator);
}

SecretExchange::~SecretExchange()
{
    gcry_mpi_release(m_numbers->prime);
    gcry_mpi_release(m_numbers->secret);
    delete m_numbers;
}

bool SecretExchange::receive(const QString &message)
{
    // The message is line-based, and the protocol marker may be on any line.
    const QStringList lines = message.split(QLatin1Char('\n'));
    if (!lines.contains(QLatin1String(kProtocol)))
        return false;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("public=")))
            continue;
        // Once a key exists it is kept. Later messages are accepted without deriving again, so one
        // key serves the whole conversation.
        if (!m_key.isEmpty())
            return true;
        // Skips the 7 characters of "public=" and decodes the base64 that follows. An empty or
        // unparsable value rejects the message and leaves m_key untouched.
        const QByteArray peer = QByteArray::fromBase64(line.mid(7).toLatin1());
        gcry_mpi_t peerKey = nullptr;
        if (peer.isEmpty()
            || gcry_mpi_scan(&peerKey, GCRYMPI_FMT_USG, peer.constData(), size_t(peer.size()), nullptr) != 0)
            return false;
        gcry_mpi_t shared = gcry_mpi_snew(1536);
        // Shared value = peer^secret mod prime, the same number the peer gets from our public
        // value and its own exponent.
        gcry_mpi_powm(shared, peerKey, m_numbers->secret, m_numbers->prime);
        m_key = hkdf(bytesOf(shared, kPrimeBytes));
        gcry_mpi_release(shared);
        gcry_mpi_release(peerKey);
        return true;
    }
    // The marker was present but no "public=" line followed, so there is nothing to derive a key
    // from.
    return false;
}

QString SecretExchange::send(const std::optional<QByteArray> &secret) const
{
    QString message = QLatin1String(kProtocol) + QStringLiteral("\npublic=") + QString::fromLatin1(m_public.toBase64())
        + QLatin1Char('\n');
    // With no secret, or before receive() has derived the key, the message carries only the public
    // value.
    if (!secret || m_key.isEmpty())
        return message;
    // PKCS #7 padding: 1 to 16 bytes, each holding the count.
    QByteArray padded = *secret;
    // A 5-byte secret gets 11 bytes that each hold 11; a 16-byte secret gets a whole extra block
    // of 16 bytes that each hold 16.
    const int padding = kBlock - int(padded.size() % kBlock);
    padded.append(QByteArray(padding, char(padding)));
    QByteArray iv(kBlock, '\0');
    // A fresh random IV for each message, sent beside the ciphertext.
    gcry_create_nonce(iv.data(), size_t(iv.size()));
    // CBC keeps the ciphertext the same length as the padded input, which is always a multiple of
    // 16.
    QByteArray encrypted(padded.size(), '\0');
    gcry_cipher_hd_t cipher = nullptr;
    gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0);
    gcry_cipher_setkey(cipher, m_key.constData(), size_t(m_key.size()));
    gcry_cipher_setiv(cipher, iv.constData(), size_t(iv.size()));
    gcry_cipher_encrypt(cipher, encrypted.data(), size_t(encrypted.size()), padded.constData(), size_t(padded.size()));
    gcry_cipher_close(cipher);
    // Ciphertext and IV follow as base64 lines, each ending in a newline.
    return message + QStringLiteral("secret=") + QString::fromLatin1(encrypted.toBase64()) + QStringLiteral("\niv=")
        + QString::fromLatin1(iv.toBase64()) + QLatin1Char('\n');
}
