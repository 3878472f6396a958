/*
 * Answers every lookup as if nothing were stored, so callers take their missing-key path. Neither
 * static Open function ever yields a key, and the member functions give the same empty answers.
 */
#include "sys/registry.h"

// The host has no registry: every key is missing.

namespace vx {

// Must be complete before the destructor below, where unique_ptr needs the full type to delete it.
struct RegistryKey::Impl {};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(const std::string&, RegistryView) {
  return std::nullopt;
}
std::optional<RegistryKey> RegistryKey::OpenCurrentUser(const std::string&, RegistryView) {
  return std::nullopt;
}
std::optional<RegistryKey> RegistryKey::OpenSubKey(const std::string&) const { return std::nullopt; }
std::optional<std::string> RegistryKey::ReadText(const std::string&) const { return std::nullopt; }
std::optional<RegistryValue> RegistryKey::ReadValue(const std::string&, std::size_t) const {
  return std::nullopt;
}
std::vector<std::string> RegistryKey::ValueNames() const { return {}; }

}  // namespace vx
