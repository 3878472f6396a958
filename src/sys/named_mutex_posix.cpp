#include "sys/named_mutex.h"

namespace vx {

// The host build runs no second instance to guard against.
NamedMutex::NamedMutex(const std::string&) : state_(Ownership::Owned) {}
NamedMutex::~NamedMutex() = default;

}  // namespace vx
