/*
 * Defines the program's version text and product tag.
 */
#include "records/run_state.h"

namespace records {

// Split so that the 3 is not read into the hex escape.
const char kVersionText[] =
    "Pelorin v1.14\xE1"
    "3";
const char kProductTag[] = "Pelorin ";

}  // namespace records
