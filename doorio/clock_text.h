// The HH:MM clock texts of the session and the drop files.
#pragma once

namespace doorio {

// Minutes since midnight of an HH:MM or HH:MM:SS text; seconds are ignored.
int clock_minutes(const char* text);

}  // namespace doorio
