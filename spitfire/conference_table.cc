// The one ConferenceTable of the run.
#include "spitfire/conference_table.h"

namespace spitfire {

ConferenceTable& conferences() {
  static ConferenceTable table;
  return table;
}

ConferenceEntry* conference(int n) {
  if (n < 1 || n > kMaxConferences) return nullptr;
  return &conferences().entries[n - 1];
}

// The choice is made for the whole table: once short names are loaded, an entry with an empty
// short_name shows as empty.
const char* display_name(const ConferenceEntry& e) { return conferences().short_names_loaded ? e.short_name : e.name; }

}  // namespace spitfire
