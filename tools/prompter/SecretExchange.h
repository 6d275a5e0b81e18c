#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The prompter's side of the keyring's secret exchange "sx-aes-1": Diffie-Hellman over the
// 1536-bit IKE group, the transport key derived with HKDF-SHA256, the secret sent encrypted
// with AES-128-CBC. Both sides send their public key with every message and derive the key from
// the first public key they get, so one exchange serves a whole prompting conversation.
class SecretExchange final
{
public:
    SecretExchange();
    ~SecretExchange();
    Q_DISABLE_COPY_MOVE(SecretExchange)

    // Takes the keyring's message; false when it carries no public key of the protocol.
    bool receive(const QString &message);
    // A message with this side's public key and, once the key is derived, `secret` encrypted.
    QString send(const std::optional<QByteArray> &secret = std::nullopt) const;

private:
    struct Numbers;
    Numbers *m_numbers;
    QByteArray m_public;
    QByteArray m_key; // empty until a public key was received
};
