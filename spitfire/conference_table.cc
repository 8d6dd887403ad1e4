/*
 * Finds a conference's entry by its number, counted from 1, and chooses which name to show.
 */
#include "spitfire/conference_table.h"

namespace spitfire {

ConferenceEntry* conference(ConferenceTable& t, int n) {
  if (n < 1 || n > kMaxConferences) return nullptr;
  return &t.entries[n - 1];
}

const char* display_name(const ConferenceTable& t, const ConferenceEntry& e) {
  return t.short_names_loaded ? e.short_name : e.name;
}

}  // namespace spitfire
