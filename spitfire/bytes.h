// Little-endian fields in Spitfire's record files.
#pragma once
#include "host/bytes.h"

namespace spitfire {

using host::get_i16;
using host::get_i32;
using host::get_u16;
using host::get_u32;
using host::put_i32;
using host::put_u16;
using host::put_u32;

}  // namespace spitfire
