/*
 * Sets the separator that Join inserts where paths use '/'.
 */
#include "platform/folder_path.h"

namespace vx::publish {

const char kPathSeparator = '/';

}  // namespace vx::publish
