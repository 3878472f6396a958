#include "sys/named_mutex.h"

namespace vx {

// The host build runs no second instance to guard against.
NamedMutex::NamedMutex(const std::string&) : first_(true) {}
NamedMutex::~NamedMutex() = default;

bool NamedMutex::IsFirstInstance() const { return first_; }

}  // namespace vx
