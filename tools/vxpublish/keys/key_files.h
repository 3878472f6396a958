#pragma once
// The keys as the command line names them: the private key's PEM file for
// signing, and the desks' public key for checking (the PUBLICKEY= value as
// the settings hold it, or a PEM file of the public or the private key).
#include <optional>
#include <ostream>
#include <string>

#include "keys/signing_key.h"
#include "trust/p256_der.h"

namespace vx::publish {

// The private key of a PEM file; nullopt after a message on `err`.
std::optional<SigningKey> LoadKey(const std::string& path, std::ostream& err);

// The public key `given` names; nullopt with `error`.
std::optional<P256PublicKey> ReadPublicKey(const std::string& given, std::string& error);

}  // namespace vx::publish
