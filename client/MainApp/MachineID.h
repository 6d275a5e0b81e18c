#pragma once

#include <QString>

#include <functional>
#include <optional>

// The stable machine id (64 lower-case hex characters) that binds this device to an account
// and opens every gateway session. Kept in the keychain under MachineID::service() and account
// "v1"; kept in the standard user defaults under the same name when the keychain cannot be
// written. Nothing is cached: every call reads the stores anew. Reading never waits for the
// user; writing a new id goes on while the desktop may ask them to create or unlock a keyring.
namespace MachineID {

// The keychain service name of the machine id for this build's environment and edition.
QString service();

// The stored id, or a new one derived from the device. A new id is returned at once and stored
// afterwards: in the keychain, or in the user defaults once the keychain turned out unwritable.
// Never empty.
QString current();
// The id from the keychain, else from the user-defaults fallback, or none.
std::optional<QString> readKeychain();
// Replaces the keychain item; `done` learns whether it was stored, on the keychain's thread
// (Keychain::storeAsync).
void writeKeychain(const QString &id, std::function<void(bool stored)> done);

// The device text a new id is derived from: vendor id (or a random UUID), "|apple-", the
// machine name, "-iOS-" and the system version.
QString rawDeviceText();

} // namespace MachineID

// The SHA-256 of the text's UTF-8 bytes as 64 lower-case hex characters.
QString daxDerivedMachineID(const QString &raw);
