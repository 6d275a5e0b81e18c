#pragma once

namespace Secrets {

// How long one keychain operation waits for the Secret Service's answers, every request to the
// bus and to the service included (a prompt's user excepted): SecretService.h's BoundedCall
// holds each operation to it. Short enough that a call the end of the app runs into gives up
// before the exit deadline (a compile-time check beside the end's own).
inline constexpr int callTimeoutMs = 2000;

} // namespace Secrets
